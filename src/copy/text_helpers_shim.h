// SHIM until the text helpers and product name move to base/: FormatThousands,
// ErrorText, ProductTitle, kProductName, kProductVersion. Replace this include by
// the base/ headers when that move lands; nothing else in copy/ reaches shell/.
#pragma once

#include "shell/event_log.h"
