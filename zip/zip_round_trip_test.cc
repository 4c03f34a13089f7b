/*
 * Writes archives in memory with zip::ZipWriter, lists and extracts them again, and holds names,
 * sizes, CRCs, methods and bytes against what went in. The refusal tests start from a good archive
 * and change either the ZipMember that describes a member or one byte of the archive, then look
 * for words in the zip::Failure thrown. Two byte sources defined here, one huge and one that
 * changes between reads, take the place of files that are awkward to make. Faults in writes and in
 * the codec are driven by a counter k, which moves the failing call one further each round until a
 * round ends without reaching it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testing/faulty_codec.h"
#include "testing/memory_file.h"
#include "zip/crc32.h"
#include "zip/failure.h"
#include "zip/zip_records.h"
#include "zip/zip_test_support.h"

namespace {

using zip_testing::Member;

// Takes the low byte of each draw. The same seed gives the same bytes on every run, and deflate
// cannot shrink them, which is how the tests get a member the writer stores.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Numbered lines, cut in mid-line where needed to give exactly n bytes; text(0) is empty. The
// lines differ only in their number, so deflate shrinks any longer run of them well.
std::string text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "Line " + std::to_string(i) + " of the capture\r\n";
  s.resize(n);
  return s;
}

// One call over the whole string from 0, to compare with the CRC the writer builds up piece by
// piece.
uint32_t crcOf(const std::string& s) {
  return zip::updateCrc32(0, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Fails unless `run` throws a zip::Failure whose message holds `words`.
template <class Run>
void expectFailure(Run run, const std::string& words) {
  // ADD_FAILURE records the failure without throwing, so the catch below does not swallow it. An
  // exception of another type passes through and fails the test by itself.
  try {
    run();
    ADD_FAILURE() << "no failure; wanted: " << words;
  } catch (const zip::Failure& f) {
    EXPECT_NE(std::string(f.what()).find(words), std::string::npos) << f.what();
  }
}

// Covers both outcomes of the writer's choice between deflate and stored, then checks the
// directory, the extracted bytes and the local headers against the same input.
TEST(ZipRoundTrip, MembersComeBackAsWrittenDeflatedOrStored) {
  const std::vector<Member> members = {
      {"MESSAGES.DAT", text(1 << 20)},         // many pieces, deflated
      {"RANDOM.BIN", randomBytes(200000, 1)},  // deflate would grow it: stored
      {"EMPTY.NDX", ""},
      {"ONE.NDX", "x"},
      {"CONTROL.DAT", text(300)},
      {"name with spaces/and.slash", "as given"},
      // Inflated, its last input leaves output still to come once the room is full.
      {"RUN.DAT",
       [] {
         // Repeats of 33 bytes: 31775 of them make 1048575, one short of 1 MiB, so one more is
         // added and the run ends at 1048608. The two literals stay apart because in "\xccA" the A
         // would be read as a third hex digit.
         std::string run;
         while (run.size() < (1u << 20))
           run += std::string(31, '<') +
                  "\xcc"
                  "A";
         return run;
       }()},
  };
  const std::string archive = zip_testing::writeArchive(members);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  // Must stop the test here: the loop indexes `listed` by the positions of `members`.
  ASSERT_EQ(listed.size(), members.size()) << error;
  for (size_t i = 0; i < members.size(); ++i) {
    const zip::ZipMember& m = listed[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.name, members[i].name);
    EXPECT_EQ(m.size, members[i].data.size());
    EXPECT_EQ(m.crc, crcOf(members[i].data));
    // DOS time keeps the hour from bit 11 up, so 12 << 11 is 0x6000. The date below counts years
    // from 1980: 45 is 2025, then month 6 and day 15. Both are what writeArchive passes in.
    EXPECT_EQ(m.dosTime, 0x6000);
    EXPECT_EQ(m.dosDate, (45 << 9) | (6 << 5) | 15);
    EXPECT_EQ(m.kind, zip::MemberKind::regularFile);
    // The other members are stored because deflate does not make them smaller: "x" takes 3 bytes
    // deflated against 1 as it is, and an empty member can never shrink.
    const bool shrinks = members[i].name == "MESSAGES.DAT" || members[i].name == "CONTROL.DAT" ||
                         members[i].name == "RUN.DAT";
    EXPECT_EQ(m.method, shrinks ? 8 : 0);
    if (shrinks) {
      EXPECT_LT(m.packedSize, m.size);
    }
    EXPECT_EQ(zip_testing::extract(archive, m), members[i].data);

    // The local header states what the central one does, and needs version 2.0 without a
    // data descriptor.
    const auto local = host::readRecord<zip::LocalHeader>(
        reinterpret_cast<const unsigned char*>(archive.data()) + m.localHeaderAt);
    EXPECT_EQ(zip::le16(local.needed), 20);
    EXPECT_EQ(zip::le16(local.flags), 0);
    EXPECT_EQ(zip::le16(local.method), m.method);
    EXPECT_EQ(zip::le32(local.crc), m.crc);
    EXPECT_EQ(zip::le32(local.size), m.size);
    EXPECT_EQ(zip::le32(local.packedSize), m.packedSize);
  }
  // Nothing but the members, the directory and the end record: no data descriptors.
  uint64_t held = 22;
  // A local header of 30 bytes, a central one of 46, the name once behind each, and the packed
  // bytes. ONE.NDX adds 30 + 46 + 14 + 1 = 91.
  for (const auto& m : listed) held += 30 + 46 + 2 * m.name.size() + m.packedSize;
  EXPECT_EQ(archive.size(), held);
}

// Pieces deflated on any count of threads join into the same bytes, which read back whole.
TEST(ZipRoundTrip, TheBytesDoNotDependOnTheThreads) {
  // Text, then bytes that do not shrink, then text again, 1700000 in all, so that pieces of very
  // different packed length have to be joined in order.
  std::string mixed = text(900000) + randomBytes(300000, 4) + text(500000);
  // The sizes sit on the edges of the splitting: exactly one piece, one byte into a second, far
  // less than one, and nothing.
  const std::vector<Member> members = {{"BIG.DAT", mixed},
                                       {"PIECE.DAT", text(zip::kPieceSize)},
                                       {"PIECE1.DAT", text(zip::kPieceSize + 1)},
                                       {"SMALL.DAT", text(1000)},
                                       {"EMPTY.DAT", ""}};
  const std::string one = zip_testing::writeArchive(members, 1);
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print two whole archives.
  for (unsigned threads : {2u, 3u, 8u})
    EXPECT_TRUE(zip_testing::writeArchive(members, threads) == one) << threads << " threads";
  std::string error;
  const auto listed = zip_testing::directory(one, &error);
  ASSERT_EQ(listed.size(), members.size()) << error;
  for (size_t i = 0; i < members.size(); ++i)
    EXPECT_TRUE(zip_testing::extract(one, listed[i]) == members[i].data) << listed[i].name;
  EXPECT_EQ(listed[0].method, 8);
  // The limit is 1020000 bytes. The 300000 random ones stay about as long as they are, which
  // leaves some 720000 for 1400000 bytes of text.
  EXPECT_LT(listed[0].packedSize, mixed.size() * 6 / 10);
}

TEST(ZipRoundTrip, AnEmptyArchiveAndManyMembers) {
  std::string error;
  EXPECT_TRUE(zip_testing::directory(zip_testing::writeArchive({}), &error).empty());
  // directory() also returns an empty list when it fails, so only the empty error shows that the
  // archive was read and holds no members.
  EXPECT_EQ(error, "");
  std::vector<Member> members;
  // Sizes run from 0 to 96 and start over, mixing empty, stored and deflated members. 3000 is
  // below the 65535 the plain end record can count.
  for (int i = 0; i < 3000; ++i) members.push_back({std::to_string(i) + ".TXT", text(i % 97)});
  const std::string archive = zip_testing::writeArchive(members);
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), members.size()) << error;
  // A step of 7 shares no factor with 97, so the sampled members still go through all the sizes.
  for (size_t i = 0; i < members.size(); i += 7)
    EXPECT_EQ(zip_testing::extract(archive, listed[i]), members[i].data) << listed[i].name;
}

// A member whose directory entry or bytes do not hold what it states.
TEST(ZipExtract, DamagedLyingAndUnreadMembersAreRefused) {
  const std::string data = text(100000);
  const std::string archive =
      zip_testing::writeArchive({{"DEFLATE.DAT", data}, {"STORED.BIN", randomBytes(5000, 2)}});
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), 2u) << error;
  // Copies, as the cases below change single fields of them while the archive itself stays as
  // written.
  const zip::ZipMember deflated = listed[0], stored = listed[1];
  ASSERT_EQ(deflated.method, 8);
  ASSERT_EQ(stored.method, 0);

  // One refusal: a label for the trace, the altered directory entry, and words its failure must
  // hold.
  struct Case {
    const char* what;
    zip::ZipMember member;
    const char* words;
  };
  std::vector<Case> cases;
  // Returns a changed copy, so that each case differs from a good entry only in what its lambda
  // touches.
  auto with = [&](const zip::ZipMember& base, auto change) {
    zip::ZipMember m = base;
    change(m);
    return m;
  };
  for (const zip::ZipMember* base : {&deflated, &stored}) {
    // A stored member's sizes lie together: its bytes are then read as far as they state.
    const bool isStored = base->method == 0;
    // A deflated member's packedSize is left alone, so its stream still inflates to the true
    // length and is measured against the altered size. A stored one with only one size changed
    // would fail on the disagreement instead, which has a case of its own below.
    auto resize = [isStored](zip::ZipMember& m, int64_t by) {
      m.size += by;
      if (isStored) m.packedSize += by;
    };
    cases.push_back({"a wrong CRC", with(*base, [](auto& m) { m.crc ^= 1; }), "CRC check"});
    // Deflated, the stream yields 100000 bytes where 99999 are stated. Stored, 4999 of the 5000
    // bytes are read, and their CRC differs.
    cases.push_back({"fewer bytes than held", with(*base, [&](auto& m) { resize(m, -1); }),
                     isStored ? "CRC check" : "holds more than"});
    // Deflated, the stream ends one byte short of the stated size. Stored, the 5001st byte comes
    // from the directory behind the member, which the CRC shows.
    cases.push_back({"more bytes than held", with(*base, [&](auto& m) { resize(m, 1); }),
                     isStored ? "CRC check" : "not the"});
    cases.push_back({"bytes past the end",
                     with(*base,
                          [&](auto& m) {
                            // More than what follows either member: at most the 5000 stored bytes
                            // and a few short records lie behind it.
                            m.packedSize += 100000;
                            if (isStored) m.size += 100000;
                          }),
                     "past the end"});
    if (isStored)
      cases.push_back(
          {"sizes that disagree", with(*base, [](auto& m) { m.packedSize += 1; }), "stored size"});
    // Three bytes on, the offset no longer points at a local header's signature.
    cases.push_back(
        {"a header nowhere", with(*base, [](auto& m) { m.localHeaderAt += 3; }), "local header"});
    cases.push_back({"encrypted", with(*base, [](auto& m) { m.encrypted = true; }), "encrypted"});
    cases.push_back({"a link", with(*base, [](auto& m) { m.kind = zip::MemberKind::symbolicLink; }),
                     "not a regular file"});
    cases.push_back({"bzip2", with(*base, [](auto& m) { m.method = 12; }), "method 12"});
  }
  // Only the deflated member has a stream that can end too early; half the packed bytes stop
  // before its final block.
  cases.push_back(
      {"a cut deflate stream", with(deflated, [](auto& m) { m.packedSize /= 2; }), "cut short"});
  cases.push_back({"a name of control bytes",
                   with(stored,
                        [](auto& m) {
                          // The length is given because the name ends in a zero byte, at which a
                          // plain C string would stop. The wrong CRC then forces a message, which
                          // must show both control bytes as escapes.
                          m.name = std::string("\x1b[2J\0", 5);
                          m.crc ^= 1;
                        }),
                   "\\x1B[2J\\x00 fails its CRC check"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailure([&] { zip_testing::extract(archive, c.member); }, c.words);
  }

  // A damaged byte of the stored bytes: deflated, the stream breaks or its CRC does.
  for (const zip::ZipMember* m : {&deflated, &stored}) {
    std::string damaged = archive;
    // Half-way into the packed bytes: past the 30-byte header and the name, with no extra field,
    // since the writer writes none. An XOR with a value other than zero is certain to change the
    // byte.
    damaged[m->localHeaderAt + 30 + m->name.size() + m->packedSize / 2] ^= 0x55;
    try {
      zip_testing::extract(damaged, *m);
      ADD_FAILURE() << m->name << " extracted from a damaged archive";
    } catch (const zip::Failure& f) {
      const std::string what = f.what();
      // Which of the two comes up depends on the stream: a changed bit may make an invalid code or
      // merely decode to other bytes. The stored member can fail only by its CRC.
      EXPECT_TRUE(what.find("CRC") != std::string::npos ||
                  what.find("damaged") != std::string::npos)
          << what;
    }
  }
}

TEST(ZipExtract, ABombIsCutAtItsStatedSizeOrRefusedUnread) {
  const std::string archive =
      zip_testing::writeArchive({{"ZEROS.DAT", std::string(4 << 20, '\0')}});
  std::string error;
  auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), 1u) << error;
  // The entry states 4194304 bytes against a limit of 1048576, so the stated size alone is enough
  // to refuse it.
  expectFailure([&] { zip_testing::extract(archive, listed[0], {1 << 20}); }, "over the limit");

  // Stating a small size, it writes no byte past it.
  listed[0].size = 1000;
  // The output is set up by hand because zip_testing::extract gives nothing back when it throws,
  // and the bytes written before the failure are what is measured here.
  std::string got;
  kit_testing::MemoryBytes archiveBytes{std::string_view(archive)}, outBytes(&got);
  host::InFile in;
  in.open(archiveBytes, host::FileMode::Raw);
  host::OutFile out;
  out.open(outBytes, host::FileMode::Raw, false);
  expectFailure([&] { zip::extractMember(in, listed[0], out); }, "holds more than the 1000");
  // Closed before `got` is measured, so that bytes `out` may still hold are counted too.
  out.close();
  EXPECT_LE(got.size(), 1000u);
}

// Bytes that say they are 4 GB and one more, all zeros, read without being held.
class HugeBytes final : public host::FileBytes {
 public:
  // Clamps in 64 bits before narrowing to size_t, gives a short count at the end and 0 from there
  // on.
  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    if (offset >= length()) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, length() - offset));
    std::memset(buf, 0, n);
    return n;
  }
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  // One above 0xFFFFFFFF, the largest number a 4-byte size field holds, and so the smallest length
  // that add() refuses unread.
  uint64_t length() const override { return 0x100000000ull; }
};

TEST(ZipWriter, RefusesWhatAnArchiveWithoutZip64CannotHold) {
  std::string archive;
  kit_testing::MemoryBytes bytes(&archive);
  host::OutFile out;
  out.open(bytes, host::FileMode::Raw, false);
  zip::ZipWriter writer(out);
  HugeBytes huge;
  host::InFile in;
  in.open(huge, host::FileMode::Raw);
  // add() compares the length before it writes the local header, so the refusal leaves nothing of
  // this member in the archive.
  expectFailure([&] { writer.add({"HUGE.DAT"}, in); }, "HUGE.DAT is over 4 GB");
  EXPECT_LT(archive.size() + out.length(), 1u << 20) << "it was read before it was refused";

  // The source is still the huge one: the names are checked before its length, so these failures
  // speak of the name and not of the size.
  expectFailure([&] { writer.add({""}, in); }, "name");
  expectFailure([&] { writer.add({"DIR/"}, in); }, "ends in a slash");
}

// Bytes that change once the writer reads them from their start a second time, as a file
// another program writes while it is packed.
class ChangingBytes final : public host::FileBytes {
 public:
  ChangingBytes(std::string bytes, std::function<void(std::string&)> change)
      : bytes_(std::move(bytes)), change_(std::move(change)) {}
  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    // Counts only reads at offset 0, and makes the change before that read is answered, so the
    // whole second pass sees the new bytes. The test for exactly 2 makes it happen once.
    if (offset == 0 && ++starts_ == 2) change_(bytes_);
    if (offset >= bytes_.size()) return 0;
    n = std::min<size_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, n);
    return n;
  }
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  uint64_t length() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::function<void(std::string&)> change_;
  int starts_ = 0;
};

// A stored member is read twice (deflate first, then its bytes as they are): a change
// between the reads fails it rather than storing bytes its CRC does not state.
TEST(ZipWriter, AMemberThatChangesWhileItIsPackedFails) {
  // Each change meets a different check in storeMember: a flipped bit alters the CRC, added bytes
  // answer the read just past the counted size, and a lost byte makes the last read 3391 long
  // instead of 3392.
  const std::function<void(std::string&)> changes[] = {
      [](std::string& s) { s[s.size() / 2] ^= 1; },
      [](std::string& s) { s += "more"; },
      [](std::string& s) { s.resize(s.size() - 1); },
  };
  for (const auto& change : changes) {
    std::string archive;
    kit_testing::MemoryBytes bytes(&archive);
    host::OutFile out;
    out.open(bytes, host::FileMode::Raw, false);
    zip::ZipWriter writer(out);
    // Random bytes, because only a member that deflate does not shrink is read a second time.
    ChangingBytes source(randomBytes(200000, 9), change);
    host::InFile in;
    in.open(source, host::FileMode::Raw);
    expectFailure([&] { writer.add({"LIVE.BIN"}, in); }, "LIVE.BIN changed while it was packed");
  }
}

TEST(ZipWriter, AFailedWriteFailsTheMemberNeverPassesForDone) {
  const std::vector<Member> members = {{"A.DAT", text(300000)}, {"B.BIN", randomBytes(300000, 3)}};
  // Fails the first write, then the second, and so on. Once a round makes fewer than k writes, the
  // same walk starts again on 3 threads, and after that `threads` is 5 and the loop ends.
  for (uint64_t k = 1, threads = 1; threads <= 3; ++k) {
    SCOPED_TRACE(testing::Message() << k << " on " << threads << " threads");
    std::string archive;
    kit_testing::WriteFaults faults{0, k};
    kit_testing::MemoryBytes bytes(&archive);
    bytes.countWrites(&faults);
    host::OutFile out;
    out.open(bytes, host::FileMode::Raw, false);
    bool failed = false;
    try {
      zip::ZipWriter writer(out, zip::zlibCodec(), 6, static_cast<unsigned>(threads));
      for (const Member& m : members) {
        kit_testing::MemoryBytes source{std::string_view(m.data)};
        host::InFile in;
        in.open(source, host::FileMode::Raw);
        writer.add({m.name}, in);
      }
      writer.finish();
    } catch (const zip::Failure& f) {
      // A failed write has to be reported as one, whichever member or step it stopped, and not as
      // a failure to pack.
      EXPECT_NE(std::string(f.what()).find("cannot write"), std::string::npos) << f.what();
      failed = true;
    }
    const bool closed = out.close();
    // The fault was never reached, so this round must have succeeded in full. k is set to 0
    // because the loop's ++k makes it 1 again.
    if (faults.count < k) {
      EXPECT_FALSE(failed);
      EXPECT_TRUE(closed);
      threads += 2;
      k = 0;
      continue;
    }
    // Either is enough: a write that first fails while the file is being closed comes after
    // finish() has returned, and shows only in what close() returns.
    EXPECT_TRUE(failed || !closed) << "a failed write passed for a written archive";
  }
}

}  // namespace

namespace {

// Every deflate or inflate call that fails, on one thread or several, fails its member.
TEST(ZipCodec, AFailedDeflateOrInflateFailsTheMember) {
  // A.DAT takes four pieces, the last of 77 bytes, so that calls can fail in the first, a middle
  // or the last one; B.DAT shows a failure after a whole member was packed.
  const std::vector<Member> members = {{"A.DAT", text(3 * zip::kPieceSize + 77)},
                                       {"B.DAT", text(500)}};
  const std::string good = zip_testing::writeArchive(members);
  for (unsigned threads : {1u, 3u}) {
    for (uint64_t k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << "call " << k << " on " << threads << " threads");
      kit_testing::FaultyCodec codec(k);
      try {
        EXPECT_TRUE(zip_testing::writeArchive(members, threads, codec) == good);
        // Without an exception, fewer than k calls must have been made. A failed call that went
        // unnoticed would reach this line with calls() at k or more.
        EXPECT_LT(codec.calls(), k);
        break;
      } catch (const zip::Failure& f) {
        // The library's words, behind the member they stopped.
        const std::string what = f.what();
        EXPECT_TRUE(what == "cannot pack A.DAT: deflate failed (out of memory)" ||
                    what == "cannot pack B.DAT: deflate failed (out of memory)")
            << what;
      }
    }
  }
  std::string error;
  const auto listed = zip_testing::directory(good, &error);
  ASSERT_EQ(listed.size(), 2u) << error;
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    kit_testing::FaultyCodec codec(k);
    try {
      EXPECT_TRUE(zip_testing::extract(good, listed[0], {}, codec) == members[0].data);
      EXPECT_LT(codec.calls(), k);
      break;
    } catch (const zip::Failure& f) {
      // No member's name here: the "cannot pack" words are put in front by ZipWriter::add, and
      // extraction passes on the library's words alone.
      EXPECT_STREQ(f.what(), "inflate failed (out of memory)");
    }
  }
}

}  // namespace

// The fast codec (ISA-L's inflate where the kit is built with it) reads what the writer
// writes, and refuses what is damaged, cut or longer than stated, as zlib's does.
TEST(ZipCodec, TheFastCodecInflatesAsZlibDoes) {
  // The same 33-byte repeats as in the round trip test, for output still to come when the input is
  // used up.
  std::string run;
  while (run.size() < (1u << 20)) run += std::string(31, '<') + "\xcc" + "A";
  const std::vector<Member> members = {{"MESSAGES.DAT", text(1 << 20)},
                                       {"RUN.DAT", run},
                                       {"ZEROS.DAT", std::string(4 << 20, '\0')},
                                       {"CONTROL.DAT", text(300)}};
  const std::string archive = zip_testing::writeArchive(members);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), members.size()) << error;
  const zip::Codec& fast = zip::fastCodec();
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(listed[i].name);
    // A stored member would come back right without showing anything about inflate.
    ASSERT_EQ(listed[i].method, 8);
    EXPECT_EQ(zip_testing::extract(archive, listed[i], {}, fast), members[i].data);
  }
  // From here on `text` is this entry and hides the function of that name.
  const zip::ZipMember& text = listed[0];
  std::string damaged = archive;
  damaged[text.localHeaderAt + 30 + text.name.size() + text.packedSize / 2] ^= 0x55;
  try {
    zip_testing::extract(damaged, text, {}, fast);
    ADD_FAILURE() << "extracted from a damaged archive";
  } catch (const zip::Failure& f) {
    const std::string what = f.what();
    EXPECT_TRUE(what.find("CRC") != std::string::npos || what.find("damaged") != std::string::npos)
        << what;
  }
  zip::ZipMember cut = text;
  cut.packedSize /= 2;
  // The wanted word is "damaged", where the same cut read through zlib's codec is looked up by
  // "cut short".
  expectFailure([&] { zip_testing::extract(archive, cut, {}, fast); }, "damaged");
  // ZEROS.DAT inflates to 4194304 bytes, far past the 1000 now stated.
  zip::ZipMember lying = listed[2];
  lying.size = 1000;
  expectFailure([&] { zip_testing::extract(archive, lying, {}, fast); }, "holds more than");
}
