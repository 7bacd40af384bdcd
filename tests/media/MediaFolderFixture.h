#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/VideoList.h"
#include "support/ScrambledFiles.h"
#include "support/TestApp.h"

namespace kadrel {

// A media folder in temporary storage, with helpers to lay out files and folders in it. The
// library sees every folder listed in a scrambled order; test.files is the plain file system.
class MediaFolderFixture : public ::testing::Test {
 protected:
  const std::filesystem::path& media() const { return test.context.appDir; }

  std::filesystem::path put(const std::string& relative, const std::string& bytes = "x") {
    const auto path = media() / relative;
    EXPECT_TRUE(test.files.write(path, bytes).ok()) << path;
    return path;
  }

  std::filesystem::path folder(const std::string& relative) {
    const auto path = media() / relative;
    std::filesystem::create_directories(path);
    return path;
  }

  void setShowTemp(const std::string& value) {
    auto settings = XmlRecord::parse("<kadrel_prefs><showTemp/></kadrel_prefs>");
    settings->setValue("showTemp", value);
    test.context.settings = std::make_shared<XmlRecord>(*settings);
  }

  FileEntry entry(const std::string& relative) const { return Files::entryOf(media() / relative); }

  // Sets when an entry last changed, seconds after a fixed moment.
  void touch(const std::string& relative, int seconds) {
    static const auto moment = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(media() / relative, moment + std::chrono::seconds(seconds));
  }

  static std::vector<std::string> namesOf(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }

  ScrambledFiles scrambled;
  TestContext test{480, 800, nullptr, &scrambled};
  VideoList videos{test.context};
};

}  // namespace kadrel
