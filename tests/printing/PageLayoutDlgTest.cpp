// The Page Setup dialog: its controls, the margin fields' validation and what OK stores.
#include "printing/PageLayoutDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "PrintingFixture.h"
#include "res/PrintDialogs.h"

namespace {

using namespace res;

constexpr int kMargins[] = {IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM, IDC_MARGIN_LEFT};

QLineEdit* Edit(CPageLayoutDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.Control(id)); }

class PageLayoutDlgTest : public PrintingTest {};

TEST_F(PageLayoutDlgTest, ControlsShowTheStoredValues) {
  profile::WriteString("Page Setup", "Footer", "&lPage &p&r&d");
  profile::WriteInt("Page Setup", "MarginT", 125);
  profile::WriteInt("Page Setup", "MarginR", 0);
  profile::WriteInt("Page Setup", "MarginB", 300);
  CPageLayoutDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Page Setup");
  EXPECT_EQ(dlg.objectName(), "110");
  EXPECT_EQ(Edit(dlg, IDC_PAGE_HEADER)->text(), "&f");
  EXPECT_EQ(Edit(dlg, IDC_PAGE_FOOTER)->text(), "&lPage &p&r&d");
  EXPECT_EQ(Edit(dlg, IDC_MARGIN_TOP)->text(), "1.25");
  EXPECT_EQ(Edit(dlg, IDC_MARGIN_RIGHT)->text(), "0");
  EXPECT_EQ(Edit(dlg, IDC_MARGIN_BOTTOM)->text(), "3");
  EXPECT_EQ(Edit(dlg, IDC_MARGIN_LEFT)->text(), "0.5");
  ASSERT_NE(dlg.findChild<QGroupBox*>(), nullptr);
  EXPECT_EQ(dlg.findChild<QGroupBox*>()->title(), "&Margins (In Inches)");
  ASSERT_NE(dlg.findChild<QLabel*>("183"), nullptr);
  for (int id : {1, 2, 9}) EXPECT_NE(qobject_cast<QPushButton*>(dlg.Control(id)), nullptr) << id;
}

TEST_F(PageLayoutDlgTest, MarginFields) {
  struct Case {
    const char* text;
    const char* message;  // empty: accepted
    int stored;
  };
  const Case cases[] = {
      {"0.5", "", 50},
      {"0", "", 0},
      {"3", "", 300},
      {" 1.75 ", "", 175},
      {"0.505", "", 50},  // truncated toward zero, as stored margins always were
      {"2.999", "", 299},
      {"3.5", "Please enter a number between 0 and 3.", 0},
      {"-0.1", "Please enter a number between 0 and 3.", 0},
      {"1e9", "Please enter a number between 0 and 3.", 0},
      {"", "Please enter a number.", 0},
      {"abc", "Please enter a number.", 0},
      {"1.5in", "Please enter a number.", 0},
      {"nan", "Please enter a number.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    profile::SetFile(Path((std::string("p-") + c.text + ".conf").c_str()));
    prompt_.Clear();
    CPageLayoutDlg dlg;
    for (int id : kMargins) Edit(dlg, id)->setText(QString::fromUtf8(c.text));
    qobject_cast<QPushButton*>(dlg.Control(1))->click();
    if (*c.message == '\0') {
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_TRUE(prompt_.Questions().empty());
      for (const char* entry : {"MarginT", "MarginR", "MarginB", "MarginL"})
        EXPECT_EQ(profile::GetInt("Page Setup", entry, -1), c.stored) << entry;
    } else {
      // Refused: one message, the dialog stays open and nothing is stored.
      EXPECT_NE(dlg.result(), QDialog::Accepted);
      ASSERT_EQ(prompt_.Questions().size(), 1u);
      EXPECT_EQ(prompt_.Questions()[0].text, c.message);
      EXPECT_FALSE(profile::HasEntry("Page Setup", "MarginT"));
    }
  }
}

// The first refused field stops the exchange; the fields before it were fine.
TEST_F(PageLayoutDlgTest, FirstRefusedFieldIsNamed) {
  CPageLayoutDlg dlg;
  Edit(dlg, IDC_MARGIN_BOTTOM)->setText("4");
  Edit(dlg, IDC_MARGIN_LEFT)->setText("x");
  EXPECT_FALSE(dlg.OnOK());
  ASSERT_EQ(prompt_.Questions().size(), 1u);
  EXPECT_EQ(prompt_.Questions()[0].text, "Please enter a number between 0 and 3.");
  // Mended, it goes through.
  Edit(dlg, IDC_MARGIN_BOTTOM)->setText("2");
  Edit(dlg, IDC_MARGIN_LEFT)->setText("1");
  EXPECT_TRUE(dlg.OnOK());
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginB", -1), 200);
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginL", -1), 100);
}

TEST_F(PageLayoutDlgTest, OkStoresTextsAndCancelDiscards) {
  {
    CPageLayoutDlg dlg;
    Edit(dlg, IDC_PAGE_HEADER)->setText("&lTessaran&r&f");
    Edit(dlg, IDC_PAGE_FOOTER)->setText("");
    qobject_cast<QPushButton*>(dlg.Control(2))->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  EXPECT_FALSE(profile::HasEntry("Page Setup", "Header"));
  {
    CPageLayoutDlg dlg;
    Edit(dlg, IDC_PAGE_HEADER)->setText("&lTessaran&r&f");
    Edit(dlg, IDC_PAGE_FOOTER)->setText("");
    qobject_cast<QPushButton*>(dlg.Control(1))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(profile::GetString("Page Setup", "Header", "?"), "&lTessaran&r&f");
  EXPECT_EQ(profile::GetString("Page Setup", "Footer", "?"), "");
  CPageLayoutDlg again;
  EXPECT_EQ(Edit(again, IDC_PAGE_HEADER)->text(), "&lTessaran&r&f");
  EXPECT_EQ(Edit(again, IDC_PAGE_FOOTER)->text(), "");
}

}  // namespace
