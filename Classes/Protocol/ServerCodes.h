// The names of the server's notify, operation and error codes, and the tests for "none". Every
// int has a name: a code the tables do not know gets the table's "None" name.
#pragma once

namespace pelmobile {

// True when the code is 0: no notification.
bool NoCliNotify(int code);
// True when the code is 0: no error.
bool NoCliErr(int code);

const char* CliGameNotifyToStr(int code);
const char* CliGameOpToStr(int code);
const char* CliGameErrToStr(int code);

}  // namespace pelmobile
