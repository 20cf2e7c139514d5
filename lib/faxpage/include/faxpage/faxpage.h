// The faxpage library: fax page files opened once, indexed with one walk of their chain of
// pages, then described, decoded, appended to and deleted from by page index.
#pragma once

#include "faxpage/codec.h"
#include "faxpage/edit_lock.h"
#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "faxpage/findings.h"
#include "faxpage/limits.h"
#include "faxpage/page_appender.h"
#include "faxpage/page_copy.h"
#include "faxpage/records.h"
#include "faxpage/recover.h"
#include "faxpage/replace.h"
#include "faxpage/stream_copy.h"
#include "faxpage/version.h"
