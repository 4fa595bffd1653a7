// Classes by name: windows make their parts by class name, while a file can name stored classes only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Archive.h"
#include "platform/File.h"

namespace {

class RegMade : public CObject {
  DECLARE_DYNCREATE(RegMade)
};
IMPLEMENT_DYNCREATE(RegMade, CObject)

class RegStored : public CObject {
  DECLARE_SERIAL(RegStored)
};
IMPLEMENT_SERIAL(RegStored, CObject, 2)

class RegAbstract : public CObject {
  DECLARE_DYNAMIC(RegAbstract)
};
IMPLEMENT_DYNAMIC(RegAbstract, CObject)

TEST(ClassRegistry, MadeByNameOnlyWhereAllowed) {
  const CRuntimeClass* made = CRuntimeClass::FromCreatableName("RegMade");
  ASSERT_EQ(made, RUNTIME_CLASS(RegMade));
  std::unique_ptr<CObject> ob(made->CreateObject());
  ASSERT_NE(ob, nullptr);
  EXPECT_TRUE(ob->IsKindOf(RUNTIME_CLASS(RegMade)));
  EXPECT_EQ(CRuntimeClass::FromName("RegMade"), nullptr);  // not a stored class

  EXPECT_EQ(CRuntimeClass::FromName("RegStored"), RUNTIME_CLASS(RegStored));
  EXPECT_EQ(CRuntimeClass::FromCreatableName("RegStored"), RUNTIME_CLASS(RegStored));
  EXPECT_EQ(CRuntimeClass::FromCreatableName("RegAbstract"), nullptr);
  EXPECT_EQ(RegAbstract().GetRuntimeClass(), RUNTIME_CLASS(RegAbstract));  // known, only not made by name
  EXPECT_EQ(CRuntimeClass::FromCreatableName("NoSuchClass"), nullptr);

  // A file naming a class that is not stored, with the schema such classes carry, makes nothing.
  std::vector<BYTE> data = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 'R', 'e', 'g', 'M', 'a', 'd', 'e'};
  CMemFile file(data.data(), data.size());
  CArchive ar(&file, CArchive::load);
  int cause = -1;
  try {
    delete ar.ReadObject(nullptr);
  } catch (const CArchiveException& e) {
    cause = e.m_cause;
  }
  EXPECT_EQ(cause, CArchiveException::unknownClass);
}

}  // namespace
