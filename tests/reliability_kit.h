// A sandbox with valid inputs for all four programs, shared by the fault and attack tests:
// drive C: is <tmp>/c with C:\MAIL and C:\REPLY, KESTRL.CFG lies in <tmp>/kest, and the
// programs start in <tmp>/start.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/support.h"

namespace reliability {

using kit_testing::RunResult;
using kit_testing::TempDir;

// --- Input files -------------------------------------------------------------------------

inline std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

/// A board capture of `messages` messages in MAIN BOARD, each to JOHN DOE with `bodyLines`
/// lines of body text.
inline std::string boardCapture(int messages, int bodyLines = 2) {
  std::vector<std::string> l = {"   THE TEST BOARD       02-28-91", "   Message capture", ""};
  for (int m = 1; m <= messages; ++m) {
    l.push_back("Date: 02-27-91 (19:42)              Number: " + std::to_string(m));
    l.push_back("  To: JOHN DOE                      Refer#: NONE");
    l.push_back("From: SAM SENDER                      Read: NO");
    l.push_back("Subj: HELLO                         Status: PUBLIC MESSAGE");
    l.push_back("Conf: MAIN BOARD (0)                Read Type: GENERAL (+)");
    l.push_back("");
    for (int b = 0; b < bodyLines; ++b)
      l.push_back("Body line " + std::to_string(b) + " of message " + std::to_string(m) + ".");
    l.push_back("");
  }
  return crlf(l);
}

/// A door capture: the four opening lines, one mail area, `messages` short messages.
inline std::string doorCapture(int messages, const std::string& body = "Hello") {
  std::vector<std::string> l = {"Mail door capture for JOHN DOE", "Date: 01-15-93  22:10",
                                "Board: The Test Board BBS",      std::string(78, '-'),
                                "** Mail Area: Main Board",       std::string(78, '-')};
  for (int m = 1; m <= messages; ++m) {
    l.push_back("Date: 01-14-93 (21:05)              Number: " + std::to_string(m));
    l.push_back("  To: JOHN DOE                      Refer: 1199");
    l.push_back("From: MARY SMITH                      Read: NO");
    l.push_back("Subj: Meeting                       Status: PUBLIC");
    l.push_back(std::string(78, '-'));
    l.push_back(body);
    l.push_back("\xff");
  }
  return crlf(l);
}

/// A CONTROL.DAT listing MAIN BOARD as 0 and SUPPORT as 5.
inline std::string controlDat() {
  return crlf({"THE TEST BOARD", "City", "Phone", "Sysop", "00000,MYBOARD", "02-28-91", "JOHN DOE",
               "", "0", "0", "2", "0", "MAIN BOARD", "5", "SUPPORT"});
}

/// One reply of a message file: header block and body blocks.
inline std::string replyBlocks(const std::string& to, const std::string& subject,
                               uint8_t conference, const std::string& body) {
  size_t blocks = (body.size() + 127) / 128;
  std::string h(128, ' ');
  h[0] = ' ';
  h.replace(21, to.size(), to);
  h.replace(71, subject.size(), subject);
  std::string count = std::to_string(blocks + 1);
  h.replace(116, count.size(), count);
  h[122] = static_cast<char>(0xE1);
  h[123] = static_cast<char>(conference);
  std::string padded = body;
  padded.resize(blocks * 128, ' ');
  return h + padded;
}

/// A message file: block 0, then the replies given as replyBlocks().
inline std::string messageFile(const std::vector<std::string>& replies) {
  std::string s = std::string("MYBOARD").append(121, ' ');
  for (const std::string& r : replies) s += r;
  return s;
}

// --- A minimal zip writer, for archives Info-ZIP zip would never make ----------------------

struct ZipMember {
  std::string name;
  std::string data;
  uint32_t unixMode = 0100644;  ///< 0120777 makes a symbolic link whose target is `data`
};

inline uint32_t crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

/// The bytes of a zip archive of stored members, made on Unix.
inline std::string makeZip(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    uint32_t at = static_cast<uint32_t>(out.size());
    auto fields = [&](std::string& s) {
      put16(s, 10);      // version needed
      put16(s, 0);       // flags
      put16(s, 0);       // stored
      put16(s, 0x6000);  // time
      put16(s, 0x5A2F);  // date
      put32(s, crc32(m.data));
      put32(s, static_cast<uint32_t>(m.data.size()));
      put32(s, static_cast<uint32_t>(m.data.size()));
      put16(s, static_cast<uint32_t>(m.name.size()));
      put16(s, 0);  // extra field length
    };
    out += std::string("PK\3\4", 4);
    fields(out);
    out += m.name + m.data;
    central += std::string("PK\1\2", 4);
    put16(central, (3 << 8) | 30);  // made on Unix
    fields(central);
    put16(central, 0);  // comment length
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, m.unixMode << 16);
    put32(central, at);
    central += m.name;
  }
  uint32_t centralAt = static_cast<uint32_t>(out.size());
  out += central;
  out += std::string("PK\5\6", 4);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralAt);
  put16(out, 0);
  return out;
}

// --- The sandbox ---------------------------------------------------------------------------

/// Every regular file under `root` (symbolic links listed with their target), by path.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink())
      files[it->path()] = "-> " + fs::read_symlink(it->path(), ec).string();
    else if (it->is_regular_file())
      files[it->path()] = kit_testing::readFile(it->path());
  }
  return files;
}

/// The last line of a program's standard output, without its line end; empty when the
/// output does not end with a line end.
inline std::string lastLine(const std::string& out) {
  if (out.empty() || out.back() != '\n') return "";
  size_t start = out.find_last_of('\n', out.size() - 2);
  return out.substr(start == std::string::npos ? 0 : start + 1, out.size() - start - 2);
}

struct Sandbox {
  Sandbox() {
    for (const char* d : {"start", "c/MAIL", "c/REPLY", "kest", "fake"})
      kit_testing::makeDirs(tmp / d);
    kit_testing::writeReaderConfig(tmp / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 0);
  }

  std::string operator/(const std::string& name) const { return tmp / name; }

  /// Writes the inputs of all four programs: MYBOARD.CAP, MYDOOR.ZIP, and the reply and
  /// mail packets MYDOOR.REP/.QWK and MYBOARD.REP/.QWK.
  void writeInputs() {
    kit_testing::writeFile(tmp / "c/MAIL/MYBOARD.CAP", boardCapture(3));
    doorPacket(doorCapture(3));
    std::string msg = messageFile(
        {replyBlocks("SYSOP", "Test", 0, "Hello\xe3World"), replyBlocks("ALL", "Hi", 5, "Yes")});
    replyPackets("MYDOOR", msg);
    replyPackets("MYBOARD", msg);
  }
  void doorPacket(const std::string& capture) {
    kit_testing::writeFile(tmp / "c/MAIL/MYDOOR.ZIP", makeZip({{"MYDOOR.TXT", capture}}));
  }
  void replyPackets(const std::string& base, const std::string& msg,
                    const std::string& control = controlDat()) {
    kit_testing::writeFile(tmp / ("c/REPLY/" + base + ".REP"), makeZip({{base + ".MSG", msg}}));
    kit_testing::writeFile(tmp / ("c/MAIL/" + base + ".QWK"),
                           makeZip({{"CONTROL.DAT", control}, {"MESSAGES.DAT", msg}}));
  }

  /// A script in <tmp>/fake, first on PATH for runs given fakePath().
  void fakeProgram(const std::string& name, const std::string& script) {
    std::string path = tmp / ("fake/" + name);
    kit_testing::writeFile(path, "#!/bin/sh\n" + script);
    chmod(path.c_str(), 0755);
  }
  std::string fakePath() const {
    return "PATH=" + (tmp / "fake") + ":" + kit_testing::binDir() + ":/usr/bin:/bin";
  }

  /// The files the programs read: none may change or go.
  std::map<std::string, std::string> inputs() const {
    auto files = snapshot(tmp / "c");
    for (auto& kv : snapshot(tmp / "kest")) files.insert(kv);
    return files;
  }

  RunResult go(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"KESTDIR=" + (tmp / "kest"), "DOSDRIVE_C=" + (tmp / "c"),
                                    "COMSPEC", "TERM=dumb"};
    env.insert(env.end(), extra.begin(), extra.end());
    return kit_testing::run(tmp / "start", argv, env);
  }

  TempDir tmp;
};

/// The program's path in the build, for runs whose PATH does not hold the build.
inline std::string program(const std::string& name) {
  return kit_testing::binDir() + "/" + name;
}

}  // namespace reliability
