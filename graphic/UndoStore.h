// The undo history of one document: whole snapshots (or palette-entry edits) written as streams into
// the document's own storage in the scratch storage, newest last; beside them the redo entries (what
// an undo replaced), in the same storage, until a new change is recorded.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "platform/Memory.h"
#include "platform/Types.h"

class CScratchFolder;
class CScratchStream;
class CUndoStore;

// Kinds of undo data.
constexpr int UNDO_KIND_DIB = 1;           // a whole packed image
constexpr int UNDO_KIND_LOGPALETTE = 2;    // a whole LOGPALETTE
constexpr int UNDO_KIND_PALETTE_EDIT = 3;  // one palette-entry edit (CUndoPaletteEdit)

// One palette-entry edit as stored (kind 3).
struct CUndoPaletteEdit {
  enum : LONG { Added = 0, Deleted = 1, Replaced = 2 };
  LONG nOperation;
  LONG nIndex;
  PALETTEENTRY previous;
};
static_assert(sizeof(CUndoPaletteEdit) == 12);

// Data passed in and out. Pop hands back a global block the caller frees.
struct CUndoRecord {
  void* pData = nullptr;
  DWORD dwSize = 0;
  int nKind = 0;
};

class CUndoEntry {
 public:
  CUndoEntry(CUndoStore* pStore, std::string name) : m_pStore(pStore), m_strName(std::move(name)) {}
  ~CUndoEntry();
  CUndoEntry(const CUndoEntry&) = delete;
  CUndoEntry& operator=(const CUndoEntry&) = delete;

  std::unique_ptr<CScratchStream> m_pStream;
  CUndoStore* m_pStore;
  std::string m_strName;
  DWORD m_dwSize = 0;
  int m_nKind = 0;
};

class CUndoStore {
 public:
  // The next storage names: each family has its own process-wide counter from 0.
  static std::string NextDibName();
  static std::string NextPalName();

  // Creates the storage `name` in `pRoot`; null when that fails (or without a root).
  static std::unique_ptr<CUndoStore> Create(CScratchFolder* pRoot, const std::string& name);
  // Removes every entry, releases the storage and removes it from the root.
  ~CUndoStore();
  CUndoStore(const CUndoStore&) = delete;
  CUndoStore& operator=(const CUndoStore&) = delete;

  // A new change: recorded for undo, and the redo entries are dropped.
  BOOL Push(const CUndoRecord& record);
  // The newest entry; an empty record without entries, a null address with size 0 when reading fails.
  CUndoRecord Pop();
  BOOL CanUndo() const { return m_nCount != 0; }
  // Redo: what an undo replaced goes in with PushRedo; a redo records the state it replaces with
  // PushUndoKeepingRedo, so that further redo entries stay.
  BOOL PushRedo(const CUndoRecord& record);
  CUndoRecord PopRedo();
  BOOL PushUndoKeepingRedo(const CUndoRecord& record);
  BOOL CanRedo() const { return !m_redo.empty(); }
  int GetRedoCount() const { return int(m_redo.size()); }
  void ClearRedo();
  void Clear();

  const std::string& GetName() const { return m_strName; }
  int GetCount() const { return m_nCount; }
  DWORD GetTotal() const { return m_dwTotal; }
  // Stream name of the newest entry; empty when there is none.
  std::string GetNewestName() const { return m_entries.empty() ? std::string() : m_entries.back()->m_strName; }
  CScratchFolder* GetStorage() const { return m_pStorage.get(); }

 private:
  friend class CUndoEntry;
  CUndoStore(CScratchFolder* pRoot, std::string name, std::unique_ptr<CScratchFolder> storage);
  using EntryList = std::list<std::unique_ptr<CUndoEntry>>;
  std::unique_ptr<CUndoEntry> Write(const std::string& name, const CUndoRecord& record);
  CUndoRecord Read(EntryList& list);

  std::string m_strName;
  std::unique_ptr<CScratchFolder> m_pStorage;
  CScratchFolder* m_pRoot;
  int m_nCount = 0;
  DWORD m_dwTotal = 0;
  EntryList m_entries;  // oldest first; the newest is the tail
  EntryList m_redo;     // "REDO<n>", the next to redo is the tail
};
