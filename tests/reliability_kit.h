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
#include "testing/zip_writer.h"

namespace reliability {

using kit_testing::RunResult;
using kit_testing::TempDir;

// --- Input files -------------------------------------------------------------------------

inline std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

/// The lines of `text`, each without the `end` that ends it (the last may lack it).
inline std::vector<std::string> splitLines(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return lines;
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

using kit_testing::makeZip;
using kit_testing::ZipEntry;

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

struct Sandbox : kit_testing::Sandbox {
  Sandbox() { kit_testing::makeDirs(tmp / "fake"); }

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

  /// The members of the zip archive at `path` and their bytes by name, unpacked below the
  /// sandbox into a directory of their own, removed again.
  std::map<std::string, std::string> members(const std::string& path) const {
    static int unpacked = 0;
    std::string into = "unpacked" + std::to_string(++unpacked);
    std::map<std::string, std::string> found;
    for (const std::string& name : unpack(path, into))
      found[name] = kit_testing::readFile(tmp / (into + "/" + name));
    std::filesystem::remove_all(tmp / into);
    return found;
  }

  /// The files the programs read: none may change or go.
  std::map<std::string, std::string> inputs() const {
    auto files = snapshot(tmp / "c");
    for (auto& kv : snapshot(tmp / "kest")) files.insert(kv);
    return files;
  }
};

// --- The four programs -----------------------------------------------------------------

/// A program, the argument the sandbox's inputs are named for, and its output below the
/// sandbox.
struct Program {
  const char* name;
  const char* arg;
  const char* output;
};

inline constexpr Program kBrdpack = {"BRDPACK", "MYBOARD", "c/MAIL/MYBOARD.QWK"};
inline constexpr Program kDorpack = {"DORPACK", "MYDOOR", "c/MAIL/MYDOOR.QWK"};
inline constexpr Program kBrdpost = {"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB"};
inline constexpr Program kDorpost = {"DORPOST", "MYDOOR", "c/REPLY/MYDOOR.ZPM"};

/// Whether the program's output is a mail packet (a zip archive) rather than a reply file.
inline bool isPacket(const Program& p) {
  return std::string(p.name).find("PACK") != std::string::npos;
}

/// Writes the inputs of every program, larger with `size`: the replies and messages differ
/// with it, so outputs of two sizes never agree.
inline void writeInputs(Sandbox& s, int size) {
  kit_testing::writeFile(s / "c/MAIL/MYBOARD.CAP", boardCapture(size));
  s.doorPacket(doorCapture(size));
  std::vector<std::string> replies;
  for (int i = 0; i < size; ++i)
    replies.push_back(replyBlocks("SYSOP", "Reply " + std::to_string(i), i % 2 * 5,
                                  "Line one\xe3Line two of " + std::to_string(i)));
  std::string msg = messageFile(replies);
  s.replyPackets("MYDOOR", msg);
  s.replyPackets("MYBOARD", msg);
}

/// What the program's output holds: a reply file's bytes under ""; a packet's members by
/// name (the archive's own bytes carry times of day).
inline std::map<std::string, std::string> contents(const Sandbox& s, const Program& p) {
  if (!isPacket(p)) return {{"", kit_testing::readFile(s / p.output)}};
  return s.members(s / p.output);
}

/// Names in `dir` (below the sandbox) that no run should leave: hidden scratch of its own
/// and zip's scratch.
inline std::vector<std::string> leftovers(const Sandbox& s, const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : kit_testing::listDir(s / dir))
    if (name[0] == '.' || name.rfind("zi", 0) == 0) found.push_back(name);
  return found;
}

/// The program's path in the build, for runs whose PATH does not hold the build.
inline std::string program(const std::string& name) {
  return kit_testing::binDir() + "/" + name;
}

}  // namespace reliability
