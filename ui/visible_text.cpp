/*
 * Hands all escaping to EscapeName, so a change there alters displayed names too.
 */
#include "ui/visible_text.h"

#include "repair/report_text.h"

std::string VisibleText(std::string_view text) { return EscapeName(text, InvalidUtf8::Kept); }
