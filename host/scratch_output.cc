/*
 * Carries one output through a FileSystem: the constructor claims a scratch path, create() opens
 * it, and commit() moves it over the output.
 */
#include "host/scratch_output.h"

namespace host {

ScratchOutput::ScratchOutput(FileSystem& files, const std::string& dosFamilyPath,
                             std::function<void()> waiting)
    : files_(files) {
  path_ = files_.freshScratchBeside(dosFamilyPath, waiting, claim_);
}

ScratchOutput::~ScratchOutput() {
  // claim_ is destroyed after this body, so the removal runs under the claim.
  if (!committed_) files_.removeFile(path_.c_str());
}

bool ScratchOutput::create(FileMode mode, OutFile& out) {
  return files_.createNew(path_.c_str(), mode, out);
}

bool ScratchOutput::commit(const std::string& dosOutputPath) {
  committed_ = files_.replaceFile(path_.c_str(), dosOutputPath.c_str());
  return committed_;
}

}  // namespace host
