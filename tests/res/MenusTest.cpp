// Menu and accelerator tables: composition, shortcuts shown against the accelerators, prompts for commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QKeySequence>

#include "platform/Strings.h"
#include "res/Menus.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

using namespace res;

namespace {

std::vector<std::string> Titles(int menuId) {
  std::vector<std::string> out;
  const Menu* m = FindMenu(menuId);
  if (!m) return out;
  for (const MenuItem& item : m->items) out.push_back(item.text ? item.text : "-");
  return out;
}

void ForEachItem(std::span<const MenuItem> items, const std::function<void(const MenuItem&, int depth)>& f,
                 int depth = 0) {
  for (const MenuItem& item : items) {
    f(item, depth);
    if (item.IsPopup()) ForEachItem(item.popup, f, depth + 1);
  }
}

const MenuItem* PopupOf(int menuId, const std::string& title) {
  for (const MenuItem& item : FindMenu(menuId)->items)
    if (item.text && title == item.text) return &item;
  return nullptr;
}

TEST(Menus, BarsInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Titles(IDR_MAINFRAME), (V{"&File", "&View", "&Capture", "&Options", "&Help"}));
  EXPECT_EQ(Titles(IDR_ALBUMTYPE),
            (V{"&File", "&Edit", "&View", "&Album", "&Capture", "&Options", "&Window", "&Help"}));
  EXPECT_EQ(Titles(IDR_GRAPHICTYPE),
            (V{"&File", "&Edit", "&View", "&Image", "&Palette", "&Capture", "&Options", "&Window", "&Help"}));
  EXPECT_EQ(Titles(IDR_PALETTETYPE),
            (V{"&File", "&Edit", "&View", "&Palette", "&Capture", "&Options", "&Window", "&Help"}));
  EXPECT_EQ(Titles(IDR_GRAPHIC_POPUP), (V{"DibImage"}));
  EXPECT_EQ(Titles(IDR_ALBUM_POPUP), (V{"AlbumPopup"}));
  EXPECT_EQ(Titles(IDR_PALETTE_POPUP).size(), 1u);
  EXPECT_EQ(FindMenu(121), nullptr);
}

TEST(Menus, WellFormedItems) {
  for (const Menu& menu : Menus()) {
    SCOPED_TRACE(menu.id);
    for (const MenuItem& bar : menu.items) ASSERT_TRUE(bar.IsPopup());
    ForEachItem(menu.items, [&](const MenuItem& item, int) {
      if (item.IsSeparator()) {
        EXPECT_EQ(item.id, 0);
        return;
      }
      SCOPED_TRACE(item.text);
      EXPECT_TRUE(item.IsPopup() ? item.id == 0 : item.id > 0);
      if (!item.IsPopup()) return;
      // No separator leads, ends or doubles inside a popup.
      const auto& p = item.popup;
      EXPECT_FALSE(p.front().IsSeparator());
      EXPECT_FALSE(p.back().IsSeparator());
      for (size_t i = 1; i < p.size(); ++i) EXPECT_FALSE(p[i - 1].IsSeparator() && p[i].IsSeparator());
    });
  }
}

TEST(Menus, ItemsThatMatter) {
  const MenuItem* album = PopupOf(IDR_ALBUMTYPE, "&Album");
  ASSERT_NE(album, nullptr);
  const MenuItem& options = album->popup.back();
  ASSERT_TRUE(options.IsPopup());
  EXPECT_STREQ(options.text, "&Processing Options");
  EXPECT_TRUE(options.popup[0].checked);
  EXPECT_EQ(options.popup[0].id, ID_ALBUM_PROCESS_ALL);
  EXPECT_FALSE(options.popup[1].checked);

  const MenuItem* image = PopupOf(IDR_GRAPHICTYPE, "&Image");
  ASSERT_NE(image, nullptr);
  std::vector<int> reductions;
  for (const MenuItem& item : image->popup[5].popup) reductions.push_back(item.id);
  EXPECT_EQ(reductions, (std::vector<int>{32818, 32819, 32820, 0, 32821, 32822, 32837, 32829, 32862, 0, 32826,
                                          32823, 32824, 32825, 32828, 0, 32853}));

  const MenuItem* edit = PopupOf(IDR_ALBUMTYPE, "&Edit");
  EXPECT_EQ(edit->popup.back().id, ID_EDIT_SELECT_ALL);
  EXPECT_EQ(PopupOf(IDR_GRAPHICTYPE, "&Edit")->popup.back().id, ID_EDIT_PASTE);

  const auto& graphic = FindMenu(IDR_GRAPHIC_POPUP)->items[0].popup;
  ASSERT_EQ(graphic.size(), 11u);
  EXPECT_STREQ(graphic[2].text, "Zoom");
  EXPECT_EQ(graphic[2].popup.size(), 9u);
  EXPECT_EQ(graphic[10].id, ID_VIEW_PROPERTIES);
}

TEST(Accelerators, TableAndShortcutsShownInMenus) {
  const auto table = Accelerators(IDR_MAINFRAME);
  ASSERT_EQ(table.size(), 17u);
  EXPECT_TRUE(Accelerators(129).empty());
  struct Case {
    const char* keys;
    int id;
  } cases[] = {{"Ctrl+Ins", ID_EDIT_COPY},     {"Shift+Ins", ID_EDIT_PASTE}, {"Shift+Del", ID_EDIT_CUT},
               {"Alt+Backspace", ID_EDIT_UNDO}, {"F1", ID_HELP},             {"Shift+F1", ID_CONTEXT_HELP},
               {"F6", ID_NEXT_PANE},           {"Shift+F6", ID_PREV_PANE},  {"Ctrl+D", ID_FILE_DELETE}};
  auto idOf = [&](const QKeySequence& keys) {
    for (int tableId : {int(IDR_MAINFRAME), IDR_OWN_ACCELERATORS, IDR_GRAPHICTYPE})
      for (const Accelerator& a : Accelerators(tableId))
        if (QKeySequence(a.keys) == keys) return a.id;
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(idOf(QKeySequence(QString::fromLatin1(c.keys), QKeySequence::PortableText)), c.id);
  }
  // Every shortcut a menu item shows behind its tab is in the table under the item's command.
  int shown = 0;
  for (const Menu& menu : Menus()) {
    ForEachItem(menu.items, [&](const MenuItem& item, int) {
      if (!item.text || item.IsPopup()) return;
      const std::string text = item.text;
      const size_t tab = text.find('\t');
      if (tab == std::string::npos) return;
      // The design's shortcuts shown are Ctrl+ keys; ours show every key they answer to.
      if (text.compare(tab + 1, 5, "Ctrl+") != 0 && item.id < ID_VIEW_NEXT_PICTURE) return;
      SCOPED_TRACE(text);
      ++shown;
      EXPECT_EQ(idOf(QKeySequence(QString::fromStdString(text.substr(tab + 1)), QKeySequence::PortableText)),
                item.id);
    });
  }
  EXPECT_GT(shown, 10);
}

TEST(Menus, EveryCommandHasAPromptWithTooltip) {
  InitResources();
  for (const Menu& menu : Menus()) {
    ForEachItem(menu.items, [&](const MenuItem& item, int) {
      if (!item.text || item.IsPopup() || item.id == ID_FILE_MRU_FILE1) return;
      SCOPED_TRACE(item.text);
      const std::string prompt = LoadString(item.id);
      // Select All's prompt has no tooltip: the command is on no toolbar.
      if (item.id == ID_EDIT_SELECT_ALL) {
        EXPECT_EQ(prompt, "Select all items");
        return;
      }
      const size_t nl = prompt.find('\n');
      ASSERT_NE(nl, std::string::npos) << item.id;
      EXPECT_GT(nl, 0u);
      EXPECT_LT(nl + 1, prompt.size());
    });
  }
  EXPECT_EQ(LoadString(ID_CAPTURE_DESKTOP), "Capture desktop\nCapture Desktop");
  EXPECT_EQ(LoadString(ID_EDIT_COPY), "Copy the selection to the Clipboard\nCopy");
  EXPECT_EQ(LoadString(ID_ALBUM_EDIT_SLIDE), "Edit slide\nEdit SLide");
}

}  // namespace

TEST(Accelerators, OurKeysTakeNoneOfTheDesignsAndNoneTwice) {
  std::vector<QKeySequence> design;
  for (const Accelerator& a : Accelerators(IDR_MAINFRAME)) design.emplace_back(a.keys);
  std::vector<QKeySequence> ours;
  for (int tableId : {IDR_OWN_ACCELERATORS, IDR_GRAPHICTYPE})
    for (const Accelerator& a : Accelerators(tableId)) {
      const QKeySequence keys(a.keys);
      SCOPED_TRACE(keys.toString().toStdString());
      EXPECT_EQ(std::count(design.begin(), design.end(), keys), 0);
      EXPECT_EQ(std::count(ours.begin(), ours.end(), keys), 0);
      ours.push_back(keys);
      // Our commands are our ids; the one design command with a key of ours is Full Screen (F11).
      EXPECT_TRUE(a.id >= ID_VIEW_NEXT_PICTURE || a.id == ID_VIEW_FULL_SCREEN);
    }
  const auto find = [&](QKeyCombination k) {
    for (const Accelerator& a : Accelerators(IDR_GRAPHICTYPE))
      if (a.keys == k) return a.id;
    for (const Accelerator& a : Accelerators(IDR_OWN_ACCELERATORS))
      if (a.keys == k) return a.id;
    return 0;
  };
  EXPECT_EQ(find(QKeyCombination(Qt::Key_Space)), ID_VIEW_NEXT_PICTURE);
  EXPECT_EQ(find(QKeyCombination(Qt::Key_PageUp)), ID_VIEW_PREVIOUS_PICTURE);
  EXPECT_EQ(find(Qt::KeypadModifier | Qt::Key_Minus), ID_VIEW_ZOOM_OUT);
  EXPECT_EQ(find(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), ID_EDIT_REDO);
  EXPECT_EQ(find(QKeyCombination(Qt::Key_F11)), ID_VIEW_FULL_SCREEN);
}
