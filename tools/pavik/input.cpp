#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "messages.h"
#include "signals.h"

namespace pavik {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
constexpr int kBlocks = 4;
constexpr size_t kStoredChunk = size_t{256} << 10;

struct Block {
  std::unique_ptr<char[]> data{new char[kBlockSize]};
  size_t size = 0;
};

}  // namespace

// What the reading thread and the parser share. The thread keeps it alive
// too, so that it may finish after the Input is gone (see ~Input).
struct Input::Shared {
  std::string name;
  int fd = -1;
  std::mutex mutex;
  std::condition_variable changed;
  Block blocks[kBlocks];
  std::deque<int> full, free;
  bool done = false;  // no more blocks will come
  bool stop = false;  // the parser wants no more
  bool exited = false;
  std::string error;  // why the reading ended early
  std::atomic<uint64_t> stored_read{0};

  // A free block to fill, or -1 when the parser stopped.
  int take_free() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stop || !free.empty(); });
    if (stop) return -1;
    const int b = free.front();
    free.pop_front();
    return b;
  }
  void hand_on(int b) {
    {
      std::lock_guard lock(mutex);
      full.push_back(b);
    }
    changed.notify_all();
  }
  void finish(std::string why) {
    {
      std::lock_guard lock(mutex);
      done = true;
      error = std::move(why);
    }
    changed.notify_all();
  }

  // Reads up to `size` bytes of the file as stored; 0 at its end.
  size_t read_stored(char* to, size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd, to, size);
      if (n >= 0) {
        stored_read += static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
      }
      if (errno != EINTR)
        throw DataError(name + ": cannot read: " + std::strerror(errno));
    }
  }
};

namespace {

// Gives decompressed bytes to blocks: fills the current block, hands it on
// when full, and at the end of each stored chunk (so that a slow stream's
// rows come through at once).
class BlockWriter {
 public:
  explicit BlockWriter(Input::Shared& s) : s_(s) {}
  // Room in the current block; false when the parser stopped.
  bool room(char** to, size_t* size) {
    if (b_ < 0 && (b_ = s_.take_free()) < 0) return false;
    Block& blk = s_.blocks[b_];
    *to = blk.data.get() + blk.size;
    *size = kBlockSize - blk.size;
    return true;
  }
  void wrote(size_t n) {
    s_.blocks[b_].size += n;
    if (s_.blocks[b_].size == kBlockSize) hand_on();
  }
  void hand_on() {
    if (b_ >= 0 && s_.blocks[b_].size > 0) {
      s_.hand_on(b_);
      b_ = -1;
    }
  }

 private:
  Input::Shared& s_;
  int b_ = -1;
};

void read_plain(Input::Shared& s, BlockWriter& out, const char* head,
                size_t head_size) {
  char* to;
  size_t room;
  if (!out.room(&to, &room)) return;
  std::memcpy(to, head, head_size);
  out.wrote(head_size);
  for (;;) {
    if (!out.room(&to, &room)) return;
    const size_t n = s.read_stored(to, room);
    if (n == 0) break;
    out.wrote(n);
    out.hand_on();
  }
  out.hand_on();
}

DataError corrupt_gzip(const Input::Shared& s, const z_stream& z, int rc) {
  return DataError(s.name + ": corrupt gzip data (" +
                   (z.msg ? z.msg : "error " + std::to_string(rc)) + ")");
}

void read_gzip(Input::Shared& s, BlockWriter& out, std::vector<char>& chunk,
               size_t have) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK)
    throw DataError(s.name + ": cannot start gzip decompression");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  bool in_member = true;  // inside a gzip member, not at its end
  for (;;) {
    if (have == 0) {
      have = s.read_stored(chunk.data(), chunk.size());
      if (have == 0) break;
    }
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(have);
    while (z.avail_in > 0) {
      if (!in_member) {  // the next member of a concatenated file
        inflateReset(&z);
        in_member = true;
      }
      char* to;
      size_t room;
      if (!out.room(&to, &room)) return;
      z.next_out = reinterpret_cast<Bytef*>(to);
      z.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&z, Z_NO_FLUSH);
      out.wrote(room - z.avail_out);
      if (rc == Z_STREAM_END) {
        in_member = false;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw corrupt_gzip(s, z, rc);
      }
    }
    have = 0;
    out.hand_on();
  }
  // Any output still held inside zlib.
  while (in_member) {
    char* to;
    size_t room;
    if (!out.room(&to, &room)) return;
    z.next_out = reinterpret_cast<Bytef*>(to);
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_FINISH);
    out.wrote(room - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_BUF_ERROR && rc != Z_OK) throw corrupt_gzip(s, z, rc);
    if (z.avail_out != 0)
      throw DataError(s.name + ": the gzip data ends early (truncated file?)");
  }
  out.hand_on();
}

void read_zstd(Input::Shared& s, BlockWriter& out, std::vector<char>& chunk,
               size_t have) {
  ZSTD_DCtx* z = ZSTD_createDCtx();
  if (z == nullptr)
    throw DataError(s.name + ": cannot start zstd decompression");
  struct End {
    ZSTD_DCtx* z;
    ~End() { ZSTD_freeDCtx(z); }
  } end{z};
  size_t last = 0;  // 0: at the end of a frame
  for (;;) {
    if (have == 0) {
      have = s.read_stored(chunk.data(), chunk.size());
      if (have == 0) break;
    }
    ZSTD_inBuffer in{chunk.data(), have, 0};
    // Until the chunk is used up and nothing more is held for output.
    for (;;) {
      char* to;
      size_t room;
      if (!out.room(&to, &room)) return;
      ZSTD_outBuffer o{to, room, 0};
      last = ZSTD_decompressStream(z, &o, &in);
      out.wrote(o.pos);
      if (ZSTD_isError(last))
        throw DataError(s.name + ": corrupt zstd data (" +
                        ZSTD_getErrorName(last) + ")");
      if (in.pos == in.size && o.pos < o.size) break;
    }
    have = 0;
    out.hand_on();
  }
  if (last != 0)
    throw DataError(s.name + ": the zstd data ends early (truncated file?)");
  out.hand_on();
}

bool starts_gzip(std::string_view head) { return head.starts_with("\x1F\x8B"); }

// A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little
// endian) such as the one pzstd writes first; the decompressor passes over
// skippable frames itself.
bool starts_zstd(std::string_view head) {
  if (head.size() < 4) return false;
  if (head.starts_with("\x28\xB5\x2F\xFD")) return true;
  return (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
         head.substr(1, 3) == "\x2A\x4D\x18";
}

void produce(const std::shared_ptr<Input::Shared>& shared) {
  Input::Shared& s = *shared;
  std::string error;
  try {
    BlockWriter out(s);
    std::vector<char> chunk(kStoredChunk);
    // The first bytes tell the format.
    size_t have = 0;
    while (have < 4) {
      const size_t n = s.read_stored(chunk.data() + have, 4 - have);
      if (n == 0) break;
      have += n;
    }
    const std::string_view head(chunk.data(), have);
    if (starts_gzip(head))
      read_gzip(s, out, chunk, have);
    else if (starts_zstd(head))
      read_zstd(s, out, chunk, have);
    else
      read_plain(s, out, chunk.data(), have);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (s.fd > 0) ::close(s.fd);
  s.finish(std::move(error));
  std::lock_guard lock(s.mutex);
  s.exited = true;
  s.changed.notify_all();
}

}  // namespace

Input::Input(const std::string& path)
    : name_(path == "-" ? "<stdin>" : shown(path, kNameShown)),
      shared_(std::make_shared<Shared>()) {
  int fd = 0;
  if (path != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw DataError(name_ + ": cannot open: " + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<uint64_t>(st.st_size);
    dev_ = st.st_dev, ino_ = st.st_ino;
  }
  shared_->name = name_;
  shared_->fd = fd;
  for (int b = 0; b < kBlocks; ++b) shared_->free.push_back(b);
  const SignalsHeld held;  // the thread inherits the mask
  thread_ = std::thread(produce, shared_);
}

Input::~Input() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
  // The thread stops at once unless it waits in a read of a pipe or a
  // terminal that gives nothing more; then it is left to end with the
  // process, holding its own share of the state.
  std::unique_lock lock(shared_->mutex);
  const bool exited = shared_->changed.wait_for(
      lock, std::chrono::milliseconds(200), [&] { return shared_->exited; });
  lock.unlock();
  if (exited)
    thread_.join();
  else
    thread_.detach();
}

std::string_view Input::next() {
  std::unique_lock lock(shared_->mutex);
  if (held_ >= 0) {
    shared_->blocks[held_].size = 0;
    shared_->free.push_back(held_);
    held_ = -1;
    shared_->changed.notify_all();
  }
  shared_->changed.wait(
      lock, [&] { return !shared_->full.empty() || shared_->done; });
  if (!shared_->full.empty()) {
    held_ = shared_->full.front();
    shared_->full.pop_front();
    const Block& b = shared_->blocks[held_];
    return {b.data.get(), b.size};
  }
  if (!shared_->error.empty()) throw DataError(shared_->error);
  return {};
}

bool Input::ready() const {
  std::lock_guard lock(shared_->mutex);
  return !shared_->full.empty() || shared_->done;
}

uint64_t Input::stored_bytes_read() const { return shared_->stored_read; }

}  // namespace pavik
