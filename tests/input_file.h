// A temporary regular file for the tests that give zarix a file as its standard input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace testing_support {

// A temporary file holding `bytes`, open for reading and writing; removed with the object.
struct InputFile {
  explicit InputFile(const std::string& bytes) {
    char name[] = "/tmp/zarix-input-XXXXXX";
    fd = ::mkstemp(name);
    path = name;
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
    }
  }
  ~InputFile() {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd = -1;
  std::string path;
};

}  // namespace testing_support
