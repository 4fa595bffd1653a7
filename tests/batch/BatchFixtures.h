// What the batch tests share: a scratch folder with image files, a scripted prompter made current, a
// replace question answered from a queue, and a peer that reads what we wrote.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "image/DibFixtures.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "platform/ScriptedPrompt.h"
#include "res/StringTable.h"

class BatchFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    char dir[] = "/tmp/tessaran-batch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    previousHook_ = SetConfirmReplaceHook([this](const std::string& path) {
      std::lock_guard<std::mutex> guard(lock_);
      asked_.push_back(path);
      if (answers_.empty()) return int(kReplaceNo);
      const int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  void TearDown() override {
    SetConfirmReplaceHook(previousHook_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // An image file of `bits` with varied pixels in format `format` (uncompressed BMP by default).
  std::string WriteImage(const std::string& name, int width, int height, int bits, int format = 1) {
    VorDIBXIO image;
    BITMAPINFOHEADER* p = MakeDib(width, height, bits);
    BYTE* px = DIBBits(p);
    for (size_t i = 0; i < DIBRowBytes(p) * size_t(height); ++i) px[i] = BYTE(i * 7 + i / 13);
    image.Attach(p, TRUE);
    image.m_nFormat = format;
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(image.WriteFile(path));
    return path;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  static long long ModifiedNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  // Width, height and bits of a file as we read it; zeros when it does not read.
  static std::vector<int> Measure(const std::string& path) {
    VorDIBXIO image;
    if (!image.ReadFile(path)) return {0, 0, 0};
    return {image.Width(), image.Height(), image.BitCount()};
  }
  // A peer's word on a file: ImageMagick's "width height", empty when it cannot read it.
  static std::string PeerSize(const std::string& path) {
    const std::string cmd = "identify -format '%w %h' '" + path + "' 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return {};
    char buf[128] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    pclose(f);
    return std::string(buf, n);
  }

  void QueueReplaceAnswer(int answer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(answer);
  }
  std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
  }

  std::string dir_;
  CScriptedPrompt prompt_;
  CScopedPrompter scope_{&prompt_};

 private:
  ConfirmReplaceFn previousHook_;
  std::mutex lock_;
  std::deque<int> answers_;
  std::vector<std::string> asked_;
};
