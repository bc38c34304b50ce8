// The instrument or single-board back-end cannot reach the chip: library or bus device missing,
// bus fault, or a transfer the chip did not acknowledge. Front ends show the text as it is.
#pragma once

#include "core/errors.h"

namespace qvr {

class ConnectionError : public Error {
public:
    using Error::Error;
};

}  // namespace qvr
