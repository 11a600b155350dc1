// serve_licences.cpp: the licence list of the application's parts.
#include "app/src/main/serve.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoLicences = "the licence list is not available yet";

}  // namespace

void serve(const Call& call, Inbound::Licenses&) { report_unavailable(call, kNoLicences); }

}  // namespace palomerine::app
