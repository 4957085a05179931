// The CPU time of the whole process (every thread, user and system) in seconds, for the test host's
// measuring runs (the idle run, the editor's opening times).
#pragma once

namespace qor::testhost {

double processCpuSeconds();

} // namespace qor::testhost
