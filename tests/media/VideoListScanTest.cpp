#include <gtest/gtest.h>

#include <algorithm>

#include "MediaFolderFixture.h"

namespace kadrel {
namespace {

class ScanTest : public MediaFolderFixture {
 protected:
  // The example library: one video with companions, a sequence, a capture and stray files.
  void putExampleLibrary() {
    put("a.flv");
    put("a.png");
    put("a.xml", "<KadrelDescriptor/>");
    put("b/capturedFrame1.png");
    put("tmp/tempCaptured_1/capturedFrame1.png");
    put("tmp/stray.png");
    put("c.txt");
  }
};

TEST_F(ScanTest, NoMediaFolderGivesAnEmptyList) {
  setShowTemp("yes");
  EXPECT_TRUE(videos.listVideos().empty());
}

TEST_F(ScanTest, ExampleLibraryWithAndWithoutTemp) {
  putExampleLibrary();
  touch("a.flv", 20);
  touch("b", 10);
  const std::vector<std::string> topLevel = {"a.flv", "b"};
  for (const char* value : {"no", ""}) {
    SCOPED_TRACE(value);
    setShowTemp(value);
    EXPECT_EQ(namesOf(videos.listVideos()), topLevel);
  }
  test.context.settings = nullptr;
  EXPECT_EQ(namesOf(videos.listVideos()), topLevel);

  setShowTemp("yes");
  const auto listed = videos.listVideos();
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"a.flv", "b", "tempCaptured_1"}));
  EXPECT_EQ(listed.back().path, media() / "tmp" / "tempCaptured_1");
}

// Whatever order the folder lists them in: the newest first, entries of the same time in name
// order, and the capture folders after the rest, newest first among themselves.
TEST_F(ScanTest, RowsComeNewestFirstAndKeepTheirOrderFromScanToScan) {
  for (const char* name : {"old.flv", "new.flv", "mid.flv", "same2.flv", "same10.flv"}) put(name);
  folder("trip");
  folder("tmp/tempCaptured_1");
  folder("tmp/tempCaptured_2");
  touch("old.flv", 10);
  touch("mid.flv", 20);
  touch("trip", 30);
  touch("new.flv", 40);
  touch("same10.flv", 15);
  touch("same2.flv", 15);
  touch("tmp/tempCaptured_1", 90);
  touch("tmp/tempCaptured_2", 50);
  setShowTemp("yes");
  const std::vector<std::string> expected = {"new.flv",        "trip",          "mid.flv",
                                             "same2.flv",      "same10.flv",    "old.flv",
                                             "tempCaptured_1", "tempCaptured_2"};
  EXPECT_EQ(namesOf(videos.listVideos()), expected);
  EXPECT_EQ(namesOf(videos.listVideos()), expected);
}

TEST_F(ScanTest, PartialFilesAndFoldersAreNeverListed) {
  put("clip.flv");
  put(Files::partialPathOf(media() / "cut.flv").filename().string());
  folder(Files::partialPathOf(media() / "copy").filename().string());
  folder("tmp/tempCaptured_1");
  folder("tmp/" + Files::partialPathOf(media() / "tmp" / "tempCaptured_2").filename().string());
  setShowTemp("yes");
  EXPECT_EQ(namesOf(videos.listVideos()), (std::vector<std::string>{"clip.flv", "tempCaptured_1"}));
}

TEST_F(ScanTest, ReadsTheSettingsInEffectAtEachCall) {
  putExampleLibrary();
  setShowTemp("no");
  EXPECT_EQ(videos.listVideos().size(), 2u);
  setShowTemp("yes");
  EXPECT_EQ(videos.listVideos().size(), 3u);
}

TEST_F(ScanTest, ExtensionIsCaseSensitiveAndFoldersAlwaysCount) {
  put("clip.FLV");
  put("clip.flv.png");
  folder("x.flv");
  folder("tmp_1");
  setShowTemp("yes");  // without tmp only the top level is listed
  auto names = namesOf(videos.listVideos());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tmp_1", "x.flv"}));
}

TEST_F(ScanTest, StrangeEntriesDoNotBreakTheScan) {
  put("good.flv");
  folder("");
  std::filesystem::create_symlink(media() / "gone.flv", media() / "dangling.flv");
  std::filesystem::create_symlink(media() / "gone", media() / "danglingFolder");
  const auto listed = videos.listVideos();
  auto names = namesOf(listed);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling.flv", "good.flv"}));
  for (const auto& e : listed) EXPECT_EQ(videos.classify(e).rowMode, LibraryRow::Mode::Video);
}

struct RowCase {
  const char* entry;
  std::string title;
  LibraryRow::Tone tone;
  std::string kind;
  LibraryRow::Mode rowMode;
};

TEST_F(ScanTest, RowTitlesKindsAndColours) {
  using Tone = LibraryRow::Tone;
  using Mode = LibraryRow::Mode;
  put("sunset_2.flv");
  put("été.flv");
  put("çà/1.png");
  put("trip.flv.old.flv");
  folder("x.flv");
  put("b/1.png");
  put("tmp_1/1.png");
  put("myTempCaptured_9/1.png");
  put("tempCaptured_5/1.png");  // a rendered copy of a capture keeps the capture colour
  put("tmp/tempCaptured_2/1.png");
  put("tmp/other/1.png");
  const std::vector<RowCase> cases = {
      {"sunset_2.flv", "SUNSET_2", Tone::Plain, "Rendered FLV", Mode::Video},
      {"été.flv", "ÉTÉ", Tone::Plain, "Rendered FLV", Mode::Video},
      {"çà", "ÇÀ", Tone::Sequence, "Sequence of Images", Mode::Sequence},
      {"trip.flv.old.flv", "TRIP", Tone::Plain, "Rendered FLV", Mode::Video},
      {"x.flv", "X", Tone::Plain, "Rendered FLV", Mode::Video},
      {"b", "B", Tone::Sequence, "Sequence of Images", Mode::Sequence},
      {"tmp_1", "TMP_1", Tone::Sequence, "Sequence of Images", Mode::Sequence},
      {"myTempCaptured_9", "MYTEMPCAPTURED_9", Tone::Sequence, "Sequence of Images",
       Mode::Sequence},
      {"tempCaptured_5", "TEMPCAPTURED_5", Tone::Capture, "Sequence of Images", Mode::Sequence},
      {"tmp/tempCaptured_2", "TEMPCAPTURED_2", Tone::Capture, "Sequence of Images ( Temp )",
       Mode::Sequence},
      {"tmp/other", "OTHER", Tone::Sequence, "Sequence of Images ( Temp )", Mode::Sequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto row = videos.classify(entry(c.entry));
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.titleTone, c.tone);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.rowMode, c.rowMode);
  }
}

TEST_F(ScanTest, VideoSizeLine) {
  const struct {
    std::uint64_t bytes;
    const char* line;
  } cases[] = {
      {1572864, "1.50 Mb"}, {1048576, "1.00 Mb"}, {0, "0.00 Mb"},
      {5242, "0.00 Mb"},    {10485, "0.01 Mb"},   {1073741824, "1024.00 Mb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    FileEntry video = Files::entryOf(media() / "v.flv");
    video.sizeBytes = c.bytes;
    EXPECT_EQ(videos.classify(video).sizeLine, c.line);
  }
  put("real.flv", std::string(1572864, '\0'));
  EXPECT_EQ(videos.classify(entry("real.flv")).sizeLine, "1.50 Mb");
}

TEST_F(ScanTest, SequenceCountsEveryEntry) {
  folder("empty");
  put("one/capturedFrame1.png");
  for (int k = 1; k <= 10; ++k) put("twelve/capturedFrame" + std::to_string(k) + ".png");
  put("twelve/notes.txt");
  folder("twelve/sub");
  const struct {
    const char* folder;
    const char* line;
  } cases[] = {{"empty", "0 Images"}, {"one", "1 Image"}, {"twelve", "12 Images"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(videos.classify(entry(c.folder)).sizeLine, c.line);
  }
}

TEST_F(ScanTest, Thumbnails) {
  put("a.flv");
  put("a.png");
  put("b.flv");
  put("trip.flv.old.flv");
  put("trip.png");
  folder("empty");
  // The first frame by its number, however the folder lists them.
  for (const char* name : {"capturedFrame10.png", "capturedFrame2.png", "capturedFrame1.png"}) {
    put(std::string("seq/") + name);
  }
  const auto seqFirst = media() / "seq" / "capturedFrame1.png";

  const struct {
    const char* entry;
    std::filesystem::path path;
  } cases[] = {
      {"a.flv", media() / "a.png"},
      {"b.flv", {}},
      {"trip.flv.old.flv", media() / "trip.png"},
      {"empty", {}},
      {"seq", seqFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto row = videos.classify(entry(c.entry));
    EXPECT_EQ(row.thumbnailPath, c.path);
    EXPECT_EQ(row.thumbnailArtwork, c.path.empty() ? "defaultThumbnail" : "");
  }
}

TEST_F(ScanTest, EntryGoneSinceTheScanIsUnknown) {
  put("seq/1.png");
  put("notes.txt");
  const auto seq = entry("seq");
  const auto notes = entry("notes.txt");
  ASSERT_TRUE(test.files.remove(media() / "seq").ok());
  const std::pair<FileEntry, std::string> cases[] = {{seq, "SEQ"}, {notes, "NOTES.TXT"}};
  for (const auto& [gone, title] : cases) {
    SCOPED_TRACE(gone.name);
    const auto row = videos.classify(gone);
    EXPECT_EQ(row.kind, "Unknown file type");
    EXPECT_EQ(row.rowMode, LibraryRow::Mode::Sequence);
    EXPECT_EQ(row.sizeLine, "");
    EXPECT_EQ(row.title, title);
    EXPECT_EQ(row.thumbnailArtwork, "defaultThumbnail");
  }
}

TEST_F(ScanTest, UploadedFlagFromTheDescriptor) {
  auto uploaded = VideoList::descriptorFor("up.flv");
  uploaded.setValue("uploadinfo/url", "https://video.example/watch?v=abc");
  ASSERT_TRUE(VideoList::writeDescriptor(test.files, media() / "up.xml", uploaded).ok());
  ASSERT_TRUE(VideoList::writeDescriptor(test.files, media() / "fresh.xml",
                                         VideoList::descriptorFor("fresh.flv"))
                  .ok());
  put("broken.xml", "<KadrelDescriptor><uploadinfo><url>x</url>");
  const struct {
    const char* video;
    bool uploaded;
    bool hasDescriptor;
  } cases[] = {
      {"up.flv", true, true},
      {"fresh.flv", false, true},
      {"missing.flv", false, false},
      {"broken.flv", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    put(c.video);
    const auto row = videos.classify(entry(c.video));
    EXPECT_EQ(row.uploaded, c.uploaded);
    EXPECT_EQ(row.descriptor.has_value(), c.hasDescriptor);
  }
  EXPECT_EQ(videos.classify(entry("broken.flv")).problem,
            (media() / "broken.xml").string() + " is not a descriptor (not XML)");
  EXPECT_EQ(videos.classify(entry("missing.flv")).problem, "") << "no descriptor is no problem";
  const auto row = videos.classify(entry("up.flv"));
  EXPECT_EQ(row.problem, "");
  ASSERT_TRUE(row.descriptor);
  EXPECT_EQ(row.descriptor->value("uploadinfo/url"), "https://video.example/watch?v=abc");
}

}  // namespace
}  // namespace kadrel
