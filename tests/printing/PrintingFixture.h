// Shared set-up of the printing tests: resources, a profile of their own and a scripted prompter.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Profile.h"
#include "platform/ScriptedPrompt.h"
#include "res/StringTable.h"

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    ASSERT_TRUE(dir_.isValid());
    profile::SetFile(Path("profile.conf"));
  }
  void TearDown() override { profile::SetFile(std::string()); }
  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }

  QTemporaryDir dir_;
  CScriptedPrompt prompt_;
  CScopedPrompter scoped_{&prompt_};
};
