// Debug-trace output (not the log files): entry lines such as
// "COstrelDlg::OnRefresh()\n", written to standard error while the
// environment variable OSTREL_TRACE is set.
#pragma once

void TraceEntry(const char* text);
