/*
 * Makes an output under a scratch name beside it and swaps that file over the output when commit
 * is called.
 */
#include "common/scratch_output.h"

#include <utility>

#include "common/paths.h"

ScratchOutput::ScratchOutput(host::FileSystem& files, const std::string& outputPath,
                             std::function<void()> waiting)
    : files_(files), output_(outputPath) {
  // Set first, because the claim is handed to freshScratchBeside on the next line.
  claim_.waiting = std::move(waiting);
  path_ = files_.freshScratchBeside(scratchPathFor(outputPath), claim_);
}

ScratchOutput::~ScratchOutput() {
  if (!committed_) files_.removeFile(path_.c_str());
}

bool ScratchOutput::create(host::FileMode mode, host::OutFile& out) {
  return files_.createNew(path_.c_str(), mode, out);
}

bool ScratchOutput::commit() {
  // A failed replace leaves committed_ false, so the destructor still removes the scratch file.
  committed_ = files_.replaceFile(path_.c_str(), output_.c_str());
  return committed_;
}
