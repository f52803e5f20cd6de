// Reading the input: a file or standard input, plain, gzip or zstd (told by
// the first bytes, not the name), handed on in blocks of text. A thread of
// its own reads and decompresses, so that this overlaps the parsing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace pavik {

// Where the CSV reader's text comes from, one block at a time.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // The name for messages.
  virtual const std::string& name() const = 0;
  // The next block of text, empty at the end; valid until the next call.
  virtual std::string_view next() = 0;
  // True when next() would return without waiting.
  virtual bool ready() const = 0;
};

class Input : public TextSource {
 public:
  // `path` "-" is standard input. Throws DataError when it cannot be opened.
  explicit Input(const std::string& path);
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The name for messages: the path as given, or "<stdin>".
  const std::string& name() const override { return name_; }

  // The next block of text, empty at the end. It stays valid until the next
  // call. Throws DataError for a read error or corrupt compressed data.
  std::string_view next() override;

  // True when next() would return without waiting.
  bool ready() const override;

  // Bytes of the file as stored (compressed or not) read so far, and its
  // size when that is known (a regular file).
  uint64_t stored_bytes_read() const;
  std::optional<uint64_t> stored_size() const { return size_; }

  // The device and inode of a regular file read, else zeros.
  dev_t file_device() const { return dev_; }
  ino_t file_inode() const { return ino_; }

  struct Shared;

 private:
  std::string name_;
  std::optional<uint64_t> size_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  int held_ = -1;  // the block handed out by the last next()
};

}  // namespace pavik
