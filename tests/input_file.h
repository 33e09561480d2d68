// A temporary regular file for the tests that give zarix a file as its standard input.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

#include <cstddef>
#include <string>

namespace testing_support {

// A temporary file holding `bytes`, open for reading and writing; removed with the object.
struct InputFile {
  explicit InputFile(const std::string& bytes) {
    char name[] = "/tmp/zarix-input-XXXXXX";
#ifdef _WIN32
    // The runtime's mkstemp keeps the file from other opens: this one shares it, so that a
    // test can open it again (to append, say), and it holds bytes as they are.
    if (::_mktemp_s(name, sizeof name) != 0 ||
        ::_sopen_s(&fd, name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                   _S_IREAD | _S_IWRITE) != 0) {
      fd = -1;
    }
#else
    fd = ::mkstemp(name);
#endif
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
