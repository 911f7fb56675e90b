/*
 * Fills the outreach identifiers from macros of the build configuration; compilation stops when
 * one of the six is undefined, so a missing setting shows up at build time.
 */
#include "analytics/outreach_config.h"

#if !defined(SOL_ATTRIBUTION_DEV_KEY) || !defined(SOL_ATTRIBUTION_APP_ID) || !defined(SOL_STORE_WEB_PAGE) || !defined(SOL_LEXITREK_ID) || \
    !defined(SOL_TOWERLOOM_ID) || !defined(SOL_STARBRINE_ID)
#error "the outreach identifiers come from the build configuration"
#endif

OutreachConfig OutreachConfig::fromBuild() {
    OutreachConfig c;
    c.attributionDevKey = SOL_ATTRIBUTION_DEV_KEY;
    c.attributionAppId = SOL_ATTRIBUTION_APP_ID;
    c.storeWebPage = SOL_STORE_WEB_PAGE;
    c.lexitrekId = SOL_LEXITREK_ID;
    c.towerloomId = SOL_TOWERLOOM_ID;
    c.starbrineId = SOL_STARBRINE_ID;
    return c;
}
