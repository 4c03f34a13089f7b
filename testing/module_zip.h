// Zip archives as the kit's own zip module writes them (members deflated where that makes them
// smaller), for runs in memory that must go through the module's inflate.
#pragma once

#include <string>
#include <vector>

#include "host/file.h"
#include "testing/memory_file_system.h"
#include "testing/zip_writer.h"
#include "zip/zip_writer.h"

namespace kit_testing {

/// The bytes of the archive the module writes of `members`, in their order.
inline std::string moduleZip(const std::vector<ZipEntry>& members) {
  MemoryFileSystem scratch;
  scratch.putDirectory("/zip");
  scratch.changeDir("/zip");
  host::OutFile out;
  scratch.create("ARCHIVE.ZIP", host::FileMode::Raw, out);
  {
    zip::ZipWriter writer(out);
    for (const ZipEntry& m : members) {
      scratch.put("/zip/" + m.name, m.data);
      host::InFile in;
      scratch.openIn(m.name.c_str(), host::FileMode::Raw, in);
      writer.add({m.name}, in);
    }
    writer.finish();
  }
  out.close();
  return scratch.bytes("/zip/ARCHIVE.ZIP");
}

}  // namespace kit_testing
