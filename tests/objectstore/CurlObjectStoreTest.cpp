// The object store client against a real S3 store: the throwaway Ceph RADOS gateway that
// support/ceph-server.sh starts on 127.0.0.1 for this program. Each test keeps to a prefix of
// its own in the one bucket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/Text.h"
#include "platform/curl/CurlObjectStore.h"
#include "support/CephServer.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

constexpr std::size_t kMiB = 1u << 20;

// The raw MD5 digest of bytes.
std::string md5(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string md5Hex(std::string_view bytes) {
  return hexEncoded(md5(bytes));
}

// The ETag S3 gives an object uploaded in parts of partBytes: the MD5 of the parts' MD5s, then
// "-" and the number of parts. Made here from the bytes alone, it tells where the parts began.
std::string multipartEtag(std::string_view bytes, std::size_t partBytes) {
  std::string digests;
  std::size_t parts = 0;
  for (std::size_t at = 0; at < bytes.size(); at += partBytes, ++parts) {
    digests += md5(bytes.substr(at, partBytes));
  }
  return md5Hex(digests) + "-" + std::to_string(parts);
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class CurlObjectStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    Result<CephServer*> server = CephServer::shared();
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
    prefix_ = std::string("tests/") + testing::UnitTest::GetInstance()->current_test_info()->name();
    store_ = std::make_unique<CurlObjectStore>(server_->address(prefix_), server_->credentials());
  }

  // The bytes, or the failure's text after "FAILED: ".
  static std::string readAll(ObjectStore& store, std::string_view key, std::uint64_t offset = 0,
                             std::uint64_t length = 0) {
    Result<std::string> bytes = readObject(store, key, offset, length);
    return bytes ? *bytes : "FAILED: " + bytes.error();
  }

  CephServer* server_ = nullptr;
  std::string prefix_;
  std::unique_ptr<CurlObjectStore> store_;
};

TEST_F(CurlObjectStoreTest, PutsReadsRangesAndRemovesAnObject) {
  const std::string bytes = randomBytes(300'000, 1);
  // Blanks, a plus, a non-ASCII letter and folders: the key goes into the signed path encoded.
  const std::string key = "day 1/frame+ü 0001.png";
  ASSERT_TRUE(store_->put(key, bytes));

  EXPECT_EQ(readAll(*store_, key), bytes);
  EXPECT_EQ(readAll(*store_, key, 1000, 5), bytes.substr(1000, 5));
  EXPECT_EQ(readAll(*store_, key, 299'990), bytes.substr(299'990));
  EXPECT_EQ(readAll(*store_, key, 0, 1), bytes.substr(0, 1));

  Result<std::optional<ObjectInfo>> info = store_->head(key);
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->key, key);
  EXPECT_EQ((*info)->size, 300'000u);
  EXPECT_EQ((*info)->etag, md5Hex(bytes));

  // Put replaces.
  ASSERT_TRUE(store_->put(key, "second"));
  EXPECT_EQ(readAll(*store_, key), "second");

  ASSERT_TRUE(store_->remove(key));
  Result<std::optional<ObjectInfo>> gone = store_->head(key);
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_FALSE(gone->has_value());
  EXPECT_TRUE(store_->remove(key)) << "removing what is not there is a success";
}

TEST_F(CurlObjectStoreTest, ReadsOfWhatIsNotThereFailSayingSo) {
  ASSERT_TRUE(store_->put("small", "12345"));
  const std::string prefix = "FAILED: The object store answered ";
  EXPECT_EQ(readAll(*store_, "missing"),
            prefix + "404 NoSuchKey to GET of s3://kadrel-test/" + prefix_ + "/missing");
  EXPECT_EQ(readAll(*store_, "small", 5, 1),
            prefix + "416 InvalidRange to GET of s3://kadrel-test/" + prefix_ + "/small");
  Result<std::optional<ObjectInfo>> missing = store_->head("missing");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(store_->put("", "x"));
}

TEST_F(CurlObjectStoreTest, ASinkThatRefusesMoreEndsTheReadAsASuccess) {
  ASSERT_TRUE(store_->put("large", randomBytes(4 * kMiB, 2)));
  std::size_t received = 0;
  int calls = 0;
  Status read = store_->read("large", 0, 0, [&](std::string_view piece) {
    received += piece.size();
    return ++calls < 2;
  });
  EXPECT_TRUE(read) << read.error();
  EXPECT_EQ(calls, 2);
  EXPECT_LT(received, 4 * kMiB);
}

TEST_F(CurlObjectStoreTest, ListsEveryPageAndOnlyItsPrefix) {
  CurlObjectStore::Limits limits;
  limits.keysPerPage = 2;
  CurlObjectStore paged(server_->address(prefix_ + "/cam"), server_->credentials(), limits);
  // A neighbour whose name begins like the prefix is not in it.
  CurlObjectStore neighbour(server_->address(prefix_ + "/camera"), server_->credentials());
  ASSERT_TRUE(neighbour.put("frame1", "n"));
  std::vector<std::string> expected;
  for (int i = 1; i <= 5; ++i) {
    const std::string key = "frames/" + std::to_string(i);
    ASSERT_TRUE(paged.put(key, std::string(i, 'x')));
    expected.push_back(key);
  }
  ASSERT_TRUE(paged.put("record.xml", "<r/>"));

  Result<std::vector<ObjectInfo>> frames = paged.list("frames/");
  ASSERT_TRUE(frames) << frames.error();
  std::vector<std::string> keys;
  for (const ObjectInfo& object : *frames) {
    keys.push_back(object.key);
    EXPECT_EQ(object.size, std::stoul(object.key.substr(7)));
    EXPECT_EQ(object.etag, md5Hex(std::string(object.size, 'x')));
  }
  EXPECT_EQ(keys, expected);

  Result<std::vector<ObjectInfo>> all = paged.list("");
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 6u);
  EXPECT_EQ(all->back().key, "record.xml");
}

TEST_F(CurlObjectStoreTest, WritesALargeObjectInPartsReadBackWhole) {
  const std::string bytes = randomBytes(20 * kMiB, 3);
  Result<std::unique_ptr<ObjectWriter>> writer = store_->create("capture.bin");
  ASSERT_TRUE(writer) << writer.error();
  // Pieces that do not line up with the parts.
  for (std::size_t at = 0; at < bytes.size(); at += 3 * kMiB + 1) {
    ASSERT_TRUE((*writer)->append(std::string_view(bytes).substr(at, 3 * kMiB + 1)));
    if (at == 0) {
      Result<std::optional<ObjectInfo>> early = store_->head("capture.bin");
      ASSERT_TRUE(early) << early.error();
      EXPECT_FALSE(early->has_value()) << "nothing is visible before finish()";
    }
  }
  Status finished = (*writer)->finish();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_FALSE((*writer)->finish()) << "a second finish() fails";

  Result<std::optional<ObjectInfo>> info = store_->head("capture.bin");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->size, 20 * kMiB);
  EXPECT_EQ((*info)->etag, multipartEtag(bytes, 8 * kMiB));
  EXPECT_TRUE(readAll(*store_, "capture.bin") == bytes) << "the object read back differs";
}

TEST_F(CurlObjectStoreTest, SmallFilesGoUpInOnePutAndUnfinishedWritersLeaveNothing) {
  const std::string bytes = randomBytes(8 * kMiB, 4);
  TempDir folder;
  const auto file = folder.path() / "frame.png";
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_TRUE(store_->putFile("exactly-one-part", file));
  std::filesystem::remove(file);
  Result<std::optional<ObjectInfo>> info = store_->head("exactly-one-part");
  ASSERT_TRUE(info && info->has_value());
  EXPECT_EQ((*info)->etag, md5Hex(bytes)) << "one plain PUT, not a multipart upload";

  EXPECT_FALSE(store_->putFile("from-nowhere", file));

  const std::string abandonedKey = prefix_ + "/abandoned";
  {
    Result<std::unique_ptr<ObjectWriter>> writer = store_->create("abandoned");
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->append(randomBytes(9 * kMiB, 5)));
    Result<std::string> begun = server_->unfinishedUploads(abandonedKey);
    ASSERT_TRUE(begun) << begun.error();
    EXPECT_NE(begun->find("<Key>" + abandonedKey + "</Key>"), std::string::npos) << *begun;
  }
  // Its parts would hold storage for ever.
  Result<std::string> aborted = server_->unfinishedUploads(abandonedKey);
  ASSERT_TRUE(aborted) << aborted.error();
  EXPECT_EQ(aborted->find("<Upload>"), std::string::npos) << *aborted;
  Result<std::optional<ObjectInfo>> abandoned = store_->head("abandoned");
  ASSERT_TRUE(abandoned) << abandoned.error();
  EXPECT_FALSE(abandoned->has_value());
}

TEST_F(CurlObjectStoreTest, WrongCredentialsFailNamingThem) {
  const std::string hint = "; check the credentials (AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY)";
  const std::string object = " of s3://kadrel-test/" + prefix_ + "/frame";
  ObjectStoreCredentials wrongSecret = server_->credentials();
  wrongSecret.secretKey = "not-the-secret-at-all";
  ObjectStoreCredentials unknownKey{"NOSUCHKEY0000000000", "whatever"};
  struct Case {
    ObjectStoreCredentials credentials;
    std::string put, head;
  } cases[] = {
      {wrongSecret, "The object store answered 403 SignatureDoesNotMatch to PUT" + object + hint,
       "The object store answered 403 to HEAD" + object + hint},
      {unknownKey, "The object store answered 403 InvalidAccessKeyId to PUT" + object + hint,
       "The object store answered 403 to HEAD" + object + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credentials.accessKey);
    CurlObjectStore store(server_->address(prefix_), c.credentials);
    Status put = store.put("frame", "bytes");
    EXPECT_EQ(put.error(), c.put);
    Result<std::optional<ObjectInfo>> head = store.head("frame");
    ASSERT_FALSE(head) << "a refusal is not an object that is missing";
    EXPECT_EQ(head.error(), c.head);
  }
}

TEST_F(CurlObjectStoreTest, AStoreThatIsGoneFailsAndWorksWhenBack) {
  ASSERT_TRUE(store_->put("before", "1"));
  ASSERT_TRUE(server_->stopGateway());
  // Back for the tests after this one, however this one ends.
  const std::unique_ptr<CephServer, void (*)(CephServer*)> restart(
      server_, [](CephServer* server) { server->startGateway().ignoreFailure(); });
  const std::string unreachable =
      "The object store at " + server_->endpoint() + " could not be reached for ";
  Status put = store_->put("during", "2");
  EXPECT_EQ(put.error().rfind(unreachable + "PUT of s3://kadrel-test/" + prefix_ + "/during: ", 0),
            0u)
      << put.error();
  Result<std::optional<ObjectInfo>> head = store_->head("before");
  ASSERT_FALSE(head) << "a store that is gone is not an object that is missing";
  EXPECT_EQ(head.error().rfind(unreachable + "HEAD", 0), 0u) << head.error();
  Result<std::vector<ObjectInfo>> list = store_->list("");
  EXPECT_FALSE(list);

  Status restarted = server_->startGateway();
  ASSERT_TRUE(restarted) << restarted.error();

  Status after = store_->put("after", "3");
  EXPECT_TRUE(after) << after.error();
  EXPECT_EQ(readAll(*store_, "before"), "1");
}

// A server that takes connections and never answers (the kernel accepts them into the backlog),
// for 20 s at most: then it closes, which resets them, so a client without a bound of its own
// cannot hold the test.
class SilentServer {
 public:
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    closer_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      ended_.wait_for(lock, std::chrono::seconds(20), [this] { return ending_; });
      ::close(socket_);
    });
  }
  ~SilentServer() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ended_.notify_all();
    if (closer_.joinable()) {
      closer_.join();
    } else {
      ::close(socket_);
    }
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread closer_;
};

TEST(CurlObjectStoreBounds, AStoreThatNeverAnswersFailsOnceNoByteMovedForItsBound) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  ObjectStoreAddress address;
  address.endpoint = "http://127.0.0.1:" + std::to_string(silent.port());
  address.bucket = "frames";
  CurlObjectStore::Limits limits;
  limits.stallSeconds = 1;
  CurlObjectStore store(address, {"KEY", "SECRET"}, limits);
  Status put = store.put("frame", "bytes");
  EXPECT_EQ(put.error().rfind("The object store at " + address.endpoint +
                                  " could not be reached for PUT of s3://frames/frame: ",
                              0),
            0u)
      << put.error();
  // libcurl's words for a transfer ended by its low-speed bound.
  EXPECT_NE(put.error().find("Operation too slow"), std::string::npos) << put.error();
  Result<std::optional<ObjectInfo>> head = store.head("frame");
  EXPECT_FALSE(head) << "no answer is not an object that is missing";
}

// A store whose every page says more follows, always from the same token: the listing ends with a
// failure instead of asking for ever.
TEST(CurlObjectStoreBounds, AListingThatNamesTheSamePageAgainFails) {
  httplib::Server server;
  std::atomic<int> pages = 0;
  server.Get("/frames", [&](const httplib::Request&, httplib::Response& response) {
    // A client that keeps asking is refused after ten pages, so that it cannot hold the test.
    if (++pages > 10) {
      response.status = 500;
      return;
    }
    response.set_content(
        "<ListBucketResult><Contents><Key>f</Key><Size>1</Size></Contents>"
        "<IsTruncated>true</IsTruncated><NextContinuationToken>again</NextContinuationToken>"
        "</ListBucketResult>",
        "application/xml");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  ObjectStoreAddress address;
  address.endpoint = "http://127.0.0.1:" + std::to_string(port);
  address.bucket = "frames";
  Result<std::vector<ObjectInfo>> listed = CurlObjectStore(address, {"KEY", "SECRET"}, {}).list("");
  server.stop();
  serving.join();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(),
            "The object store's listing of s3://frames ends a page without saying "
            "where the next begins");
  EXPECT_EQ(pages, 2) << "the first page, then the one that named the same page again";
}

TEST_F(CurlObjectStoreTest, ProgramsReachTheStoreThroughTheHttpPlugin) {
  std::unique_ptr<ObjectStore> store =
      makeObjectStore(server_->address(prefix_), server_->credentials());
  Status put = store->put("through/plugin", "bytes");
  ASSERT_TRUE(put) << put.error();
  EXPECT_EQ(readAll(*store, "through/plugin"), "bytes");
  EXPECT_EQ(readAll(*store_, "through/plugin"), "bytes");
}

}  // namespace
}  // namespace kadrel
