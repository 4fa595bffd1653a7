// Run-time class records, dynamic creation and serialisation schemas; the root of thrown errors.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/Types.h"

class CArchive;
class CObject;

// One record per class: its name, the schema it is stored with, how to make one, and its base.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object, or null when the class has no factory.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;

  // The serialisable class of this name, or null.
  static const CRuntimeClass* FromName(std::string_view name);
  // A class of this name that can be made dynamically, serialisable or not, or null. Windows look
  // their parts up this way; archives never do.
  static const CRuntimeClass* FromCreatableName(std::string_view name);
  // Makes a class known by name; done by IMPLEMENT_DYNCREATE and IMPLEMENT_SERIAL before main.
  static void Register(const CRuntimeClass* cls);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive& ar);
  bool IsKindOf(const CRuntimeClass* cls) const;
  bool IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The root of the errors this layer throws; thrown by value, caught by reference.
class CException : public std::exception {
 public:
  const char* what() const noexcept override { return "CException"; }
};

// Registers a serialisable class with the name registry at start-up.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(const CRuntimeClass* cls) { CRuntimeClass::Register(cls); }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                     \
 public:                                                \
  static const CRuntimeClass class##class_name;         \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define TESSARAN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, factory)                   \
  const CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)), schema,    \
                                                       factory, RUNTIME_CLASS(base_class_name)};        \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  TESSARAN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                         \
  CObject* class_name::CreateObject() { return new class_name; }                                 \
  TESSARAN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject) \
  static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                     \
  CObject* class_name::CreateObject() { return new class_name; }                                 \
  TESSARAN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject) \
  static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));
