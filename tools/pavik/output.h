// Where the outputs go, and how they are committed.
//
// A regular file (or a name that does not exist yet) is written to a
// temporary file beside it (hidden, .pavik-XXXXXX, short whatever the
// name's length) and renamed over it only when the whole run has
// succeeded; a symbolic link is followed to the file it finally names, which
// is replaced beside it. A character device, FIFO or socket is written
// directly, and so are "-" (standard output), /dev/stdout, /dev/stderr and
// /dev/fd/N: the descriptors the process was given, as they are. A run that
// fails or is stopped by a signal removes its temporary files.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pavik {

// Removes temporary files on SIGINT, SIGTERM and SIGHUP before the signal
// ends the process, and turns a closed pipe into a write error (EPIPE)
// rather than a silent death, so that those are removed then too.
void install_signal_handlers();

class OutputTarget {
 public:
  // Opens `path` for writing ("-": standard output). Throws DataError when
  // it cannot be written (a directory, no such folder, no permission).
  explicit OutputTarget(const std::string& path);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  const std::string& name() const { return name_; }
  // True when bytes written reach the reader at once (not a temporary).
  bool direct() const { return temp_.empty(); }
  // True when this and `other` name the same file (hard links and
  // symbolic links included). Character devices (/dev/null, a terminal)
  // take any number of writers and are never the same file.
  bool same_file(const OutputTarget& other) const;
  // True when the output is the existing file with this device and inode,
  // whether written directly or replaced through a temporary file.
  bool is_file(dev_t device, ino_t inode) const {
    return exists_ && device == dev_ && inode == ino_;
  }

  // Writes all of it. Throws DataError, or OutputClosed for a closed pipe.
  void write(std::string_view bytes);

  // Makes the written bytes durable; throws DataError. Then commit()
  // renames a temporary file over its target.
  void finish();
  void commit();

 private:
  std::string name_;    // as given, for messages
  std::string target_;  // the file to replace, links followed
  std::string temp_;    // the temporary file, empty when direct
  int fd_ = -1;
  bool owned_ = false;      // fd_ was opened here (not standard output's)
  bool replacing_ = false;  // the target is a file that exists
  // Identity: of the file written (exists_), else of the folder that the
  // new file goes to.
  bool exists_ = false;
  bool character_device_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int slot_ = -1;  // in the signal handler's list of temporary files
};

}  // namespace pavik
