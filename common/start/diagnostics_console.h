#pragma once

// Windows starts a window program with no standard output, so its diagnostic lines would go
// nowhere. Started from a console, the program writes them to that console instead; output
// that was redirected to a file or a pipe is kept as it is. Elsewhere nothing is needed.
void show_diagnostics_on_console();
