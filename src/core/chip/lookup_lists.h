// The long lookup lists of the QVR024x family and the QVR62471B, built from their formulas.
// Each entry is the exact value rounded (or cut) to three decimals and stored as the double
// nearest to that three-decimal text, so it equals the same number read from a YAML file.
#pragma once

#include "core/value.h"

namespace qvr::lookup_lists {

Value::List vovdis();        // 64 storage overdischarge thresholds, 2.4 to 3.581 V
Value::List vovch();         // 128 storage overcharge thresholds, 2.7 to 4.594 V
Value::List vchrdy();        // 100 storage charge-ready thresholds, 2.456 to 4.312 V
Value::List srcregux_lvl();  // 256 constant-voltage source levels by level code
Value::List src_value();     // 186 source regulation targets by SRC code

}  // namespace qvr::lookup_lists
