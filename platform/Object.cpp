// The class records of CObject and the registry of dynamically made classes by name.
#include "platform/Object.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassRegistry {
  std::mutex lock;
  std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

// Built on first use, so registrations from other files' static initialisers always find it.
ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byName.find(name);
  // A class that is not stored cannot be named by a file.
  return it == r.byName.end() || it->second->m_wSchema == 0xFFFF ? nullptr : it->second;
}

const CRuntimeClass* CRuntimeClass::FromCreatableName(std::string_view name) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byName.find(name);
  return it == r.byName.end() || it->second->m_pfnCreateObject == nullptr ? nullptr : it->second;
}

void CRuntimeClass::Register(const CRuntimeClass* cls) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.byName[cls->m_lpszClassName] = cls;
}
