// The codec of a build without ISA-L: zlib's, both ways.
#include "zip/codec.h"

namespace zip {

const Codec& fastCodec() {
  return zlibCodec();
}

}  // namespace zip
