#include "mailui/MailLibrary.h"

MailLibrary& TheMailLibrary() {
  static MailLibrary library;
  return library;
}
