// The framework and the six elementary protocols; see common.hpp for how to compose them.
#pragma once

#include "uc/sigma_protocols/com_enc_eq.hpp"
#include "uc/sigma_protocols/com_eq.hpp"
#include "uc/sigma_protocols/com_eq_different_groups.hpp"
#include "uc/sigma_protocols/com_eq_sig.hpp"
#include "uc/sigma_protocols/com_mult.hpp"
#include "uc/sigma_protocols/common.hpp"
#include "uc/sigma_protocols/dlog.hpp"
