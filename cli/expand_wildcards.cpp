// tarnvel-cli.exe: cmd.exe hands "*.dns" over as it stands, so the C runtime of mingw-w64 expands
// wildcards in the arguments before main when the program sets this. A pattern that matches nothing
// is left as it is, and the file layer reads it as the missing file it names.
extern "C" {
int _dowildcard = -1;
}
