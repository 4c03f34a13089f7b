// The journal of a run's unpackings in WORK: what each unpacking is to write, noted and synced
// before it starts, so that the next run can remove what a killed one unpacked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/records.h"

/// The journal's name in WORK; hidden, so that no packing takes it.
inline constexpr char kUnpackJournal[] = ".UNPACKED";

/// One file an unpacking is to write, as the journal holds it: this record, then the name's
/// bytes, then those of the name a file of the user's standing there is kept under.
struct JournalRecord {
  unsigned char size[8];        ///< the member's size
  unsigned char crc[4];         ///< the member's CRC-32
  unsigned char nameLength[2];  ///< the name the unpacking writes
  unsigned char keptLength[2];  ///< 0: no file of the user's stood at the name
};
static_assert(sizeof(JournalRecord) == 16);

/// One entry of the journal.
struct JournalEntry {
  std::string name;
  uint64_t size = 0;
  uint32_t crc = 0;
  std::string kept;  ///< the user's file set aside for the unpacking; empty: none
};

/// Adds the entry's bytes to `journal`.
void appendJournalEntry(std::string& journal, const JournalEntry& entry);

/// The bytes that open a journal.
std::string_view journalOpening();

/// Removes what a killed run's unpackings left in the current directory (WORK), by its
/// journal: each file still as it was unpacked (its size and CRC the member's), but none
/// where a file of the user's stood that is no longer kept (it is back at its name); then the
/// journal. Names that are not bare file names are passed over.
void clearKilledUnpacking(host::FileSystem& files);
