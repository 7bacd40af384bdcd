#include <gtest/gtest.h>

#include "MediaFolderFixture.h"

namespace kadrel {
namespace {

using DescriptorTest = MediaFolderFixture;

// Element names in document order, one per line, nested names with their parent's prefix.
std::vector<std::string> elementOrder(const std::string& text) {
  std::vector<std::string> names;
  std::vector<std::string> open;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const bool closing = text[at + 1] == '/';
    const auto end = text.find_first_of(" />", at + 1 + closing);
    const auto name = text.substr(at + 1 + closing, end - at - 1 - closing);
    if (closing) {
      open.pop_back();
      continue;
    }
    names.push_back(open.empty() ? name : open.back() + "/" + name);
    const auto close = text.find('>', at);
    if (text[close - 1] != '/') open.push_back(names.back());
  }
  return names;
}

TEST_F(DescriptorTest, TemplateHoldsEveryElementEmptyInOrder) {
  const auto text = VideoList::descriptorTemplate().toString();
  const std::vector<std::string> expected = {
      "KadrelDescriptor",
      "KadrelDescriptor/filename",
      "KadrelDescriptor/uploadinfo",
      "KadrelDescriptor/uploadinfo/method",
      "KadrelDescriptor/uploadinfo/title",
      "KadrelDescriptor/uploadinfo/description",
      "KadrelDescriptor/uploadinfo/category",
      "KadrelDescriptor/uploadinfo/tags",
      "KadrelDescriptor/uploadinfo/url",
      "KadrelDescriptor/shareinfo",
      "KadrelDescriptor/shareinfo/facebook",
      "KadrelDescriptor/shareinfo/twitter",
      "KadrelDescriptor/shareinfo/buzz",
      "KadrelDescriptor/shareinfo/tumblr",
      "KadrelDescriptor/shareinfo/email",
      "KadrelDescriptor/shareinfo/sms",
  };
  EXPECT_EQ(elementOrder(text), expected);
  const auto record = XmlRecord::parse(text);
  ASSERT_TRUE(record);
  for (const auto& name : expected) {
    const auto path = name.substr(name.find('/') + 1);
    if (path != name) {
      EXPECT_EQ(record->value(path), "") << path;
    }
  }
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
}

TEST_F(DescriptorTest, WriteReplacesTheFileAndReadsBack) {
  const auto path = media() / "clip.xml";
  put("clip.xml", std::string(4096, '#'));
  auto descriptor = VideoList::descriptorFor("clip.flv");
  descriptor.setValue("uploadinfo/title", "Sun & <moon> \"day\" \xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(VideoList::writeDescriptor(test.files, path, descriptor).ok());

  const auto text = test.files.read(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("<?xml"), std::string::npos);
  EXPECT_NE(text->substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(text->find('#'), std::string::npos);
  EXPECT_NE(text->find("&amp;"), std::string::npos);

  const auto back = VideoList::readDescriptor(test.files, path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value("filename"), "clip.flv");
  EXPECT_EQ(back->value("uploadinfo/title"), "Sun & <moon> \"day\" \xC3\xA9t\xC3\xA9");
}

TEST_F(DescriptorTest, WriteCreatesTheMediaFolder) {
  const auto path = media() / "a.xml";
  ASSERT_FALSE(test.files.exists(media()));
  EXPECT_TRUE(VideoList::writeDescriptor(test.files, path, VideoList::descriptorFor("a.flv")).ok());
  EXPECT_TRUE(test.files.exists(path));
}

TEST_F(DescriptorTest, UploadedFlag) {
  auto withUrl = VideoList::descriptorFor("a.flv");
  withUrl.setValue("uploadinfo/url", "https://video.example/watch?v=ID42");
  auto urlElsewhere = VideoList::descriptorFor("a.flv");
  urlElsewhere.setValue("url", "https://video.example/watch?v=ID42");
  const struct {
    const char* what;
    std::optional<XmlRecord> descriptor;
    bool uploaded;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"fresh", VideoList::descriptorFor("a.flv"), false},
      {"url set", withUrl, true},
      {"url outside uploadinfo", urlElsewhere, false},
      {"no uploadinfo", *XmlRecord::parse("<KadrelDescriptor/>"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VideoList::isUploaded(c.descriptor), c.uploaded);
  }
}

TEST_F(DescriptorTest, ReadRefusesWhatIsNoDescriptorAndSaysWhy) {
  const std::string descriptor = VideoList::descriptorTemplate().toString();
  put("empty.xml", "");
  put("text.xml", "not xml at all");
  put("cut.xml", "<KadrelDescriptor><uploadinfo>");
  put("binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  put("large.xml", descriptor + std::string((1 << 20) + 1 - descriptor.size(), ' '));
  put("limit.xml", descriptor + std::string((1 << 20) - descriptor.size(), ' '));
  folder("folder.xml");
  const auto at = [this](const char* name) { return (media() / name).string(); };
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"missing.xml", "Cannot read " + at("missing.xml") + ": No such file or directory"},
      {"empty.xml", at("empty.xml") + " is not a descriptor (not XML)"},
      {"text.xml", at("text.xml") + " is not a descriptor (not XML)"},
      {"cut.xml", at("cut.xml") + " is not a descriptor (not XML)"},
      {"binary.xml", at("binary.xml") + " is not a descriptor (not XML)"},
      {"large.xml", at("large.xml") + " is too large (1048577 bytes; at most 1048576)"},
      {"folder.xml", at("folder.xml") + " is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = VideoList::readDescriptor(test.files, media() / c.name);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error(), c.reason);
  }
  EXPECT_TRUE(VideoList::readDescriptor(test.files, media() / "limit.xml")) << "1 MB is read";
}

}  // namespace
}  // namespace kadrel
