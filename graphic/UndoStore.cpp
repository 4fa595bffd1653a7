// Undo store on the scratch storage.
#include "graphic/UndoStore.h"

#include <atomic>

#include "platform/ScratchStorage.h"
#include "platform/Strings.h"

namespace {
// Keeps undo and redo snapshots as streams, one per entry, in a storage of their own below a root
// folder. Write makes a stream and its entry for both lists, and Read takes the newest entry back
// from a list's tail. Destroying an entry also removes its stream, so the lists decide what stays
// on the storage. The count and total follow the undo list alone.
std::atomic<int> g_nextDib{0};
std::atomic<int> g_nextPal{0};
}  // namespace

// fetch_add returns the value before the increment, so the first name is DIB0, and two threads
// asking at once get different numbers.
std::string CUndoStore::NextDibName() { return Format("DIB%d", g_nextDib.fetch_add(1)); }
std::string CUndoStore::NextPalName() { return Format("PAL%d", g_nextPal.fetch_add(1)); }

CUndoEntry::~CUndoEntry() {
  // Release the stream before its element goes.
  m_pStream.reset();
  if (m_pStore && m_pStore->m_pStorage) m_pStore->m_pStorage->DestroyElement(m_strName);
}

CUndoStore::CUndoStore(CScratchFolder* pRoot, std::string name, std::unique_ptr<CScratchFolder> storage)
    : m_strName(std::move(name)), m_pStorage(std::move(storage)), m_pRoot(pRoot) {}

std::unique_ptr<CUndoStore> CUndoStore::Create(CScratchFolder* pRoot, const std::string& name) {
  if (!pRoot) return nullptr;
  auto storage = pRoot->CreateStorage(name);
  if (!storage) return nullptr;
  return std::unique_ptr<CUndoStore>(new CUndoStore(pRoot, name, std::move(storage)));
}

CUndoStore::~CUndoStore() {
  // The entries go first, because their destructors still need m_pStorage to remove their streams.
  Clear();
  m_pStorage.reset();
  if (m_pRoot) m_pRoot->DestroyElement(m_strName);
}

std::unique_ptr<CUndoEntry> CUndoStore::Write(const std::string& name, const CUndoRecord& record) {
  if (record.dwSize != 0 && !record.pData) return nullptr;
  auto entry = std::make_unique<CUndoEntry>(this, name);
  entry->m_pStream = m_pStorage->CreateStream(entry->m_strName);
  if (!entry->m_pStream) {
    // Without its store the entry's destructor skips DestroyElement, which would otherwise run for
    // a stream this call never made.
    entry->m_pStore = nullptr;  // nothing was created
    return nullptr;
  }
  // On a failed write the entry still has its store, so its destructor removes the partial stream.
  if (record.dwSize != 0 && !entry->m_pStream->Write(record.pData, record.dwSize)) return nullptr;
  entry->m_dwSize = record.dwSize;
  entry->m_nKind = record.nKind;
  return entry;
}

CUndoRecord CUndoStore::Read(EntryList& list) {
  CUndoRecord record;
  if (list.empty()) return record;
  CUndoEntry& entry = *list.back();
  record.nKind = entry.m_nKind;
  if (entry.m_dwSize != 0) {
    // A failed read keeps the entry; the caller gets the kind without data.
    GlobalBlock block(entry.m_dwSize);
    if (!block || !entry.m_pStream->Seek(0) ||
        entry.m_pStream->Read(block.data(), entry.m_dwSize) != (long long)entry.m_dwSize)
      return record;
    record.pData = block.release();
    record.dwSize = entry.m_dwSize;
  }
  list.pop_back();
  return record;
}

BOOL CUndoStore::Push(const CUndoRecord& record) {
  ClearRedo();
  return PushUndoKeepingRedo(record);
}

BOOL CUndoStore::PushUndoKeepingRedo(const CUndoRecord& record) {
  // Named from count + 1, so a popped entry's name is used again.
  auto entry = Write(Format("STREAM%d", m_nCount + 1), record);
  if (!entry) return FALSE;
  m_entries.push_back(std::move(entry));
  ++m_nCount;
  m_dwTotal += record.dwSize;
  return TRUE;
}

CUndoRecord CUndoStore::Pop() {
  if (m_entries.empty()) return {};
  // Read destroys the entry on success, so its size is copied beforehand; an unchanged list length
  // then means the read failed and the totals must stay.
  const DWORD size = m_entries.back()->m_dwSize;
  const size_t before = m_entries.size();
  CUndoRecord record = Read(m_entries);
  if (m_entries.size() != before) {
    m_dwTotal -= size;
    --m_nCount;
  }
  return record;
}

BOOL CUndoStore::PushRedo(const CUndoRecord& record) {
  // Entries leave only at the tail or all together, so size + 1 is free: with REDO1 and REDO2
  // present the next is REDO3.
  auto entry = Write(Format("REDO%d", int(m_redo.size()) + 1), record);
  if (!entry) return FALSE;
  m_redo.push_back(std::move(entry));
  return TRUE;
}

CUndoRecord CUndoStore::PopRedo() { return Read(m_redo); }

void CUndoStore::ClearRedo() {
  while (!m_redo.empty()) m_redo.pop_back();
}

void CUndoStore::Clear() {
  ClearRedo();
  while (!m_entries.empty()) m_entries.pop_back();
  m_nCount = 0;
  m_dwTotal = 0;
}
