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

TEST_F(DescriptorTest, DescriptorForSetsOnlyTheFileName) {
  const auto descriptor = VideoList::descriptorFor("sunset_2.flv");
  EXPECT_EQ(descriptor.value("filename"), "sunset_2.flv");
  auto expected = VideoList::descriptorTemplate();
  expected.setValue("filename", "sunset_2.flv");
  EXPECT_EQ(descriptor.toString(), expected.toString());
  EXPECT_EQ(VideoList::descriptorTemplate().value("filename"), "");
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
      {"no uploadinfo", XmlRecord::parse("<KadrelDescriptor/>"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VideoList::isUploaded(c.descriptor), c.uploaded);
  }
}

TEST_F(DescriptorTest, ReadGivesNothingForMissingOrBrokenFiles) {
  put("empty.xml", "");
  put("text.xml", "not xml at all");
  put("cut.xml", "<KadrelDescriptor><uploadinfo>");
  put("binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  folder("folder.xml");
  for (const char* name :
       {"missing.xml", "empty.xml", "text.xml", "cut.xml", "binary.xml", "folder.xml"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(VideoList::readDescriptor(test.files, media() / name));
  }
}

}  // namespace
}  // namespace kadrel
