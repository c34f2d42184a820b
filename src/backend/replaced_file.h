#pragma once
// What a file that a download replaces hands on to the new one besides its contents.
#include <string>

#include <sys/stat.h>

namespace orvessa {

// Gives the new file `fd` the owner and group of the replaced file (as far as the process may),
// its permission bits, and every extended attribute it carries, the access ACL among them (whose
// mask the group bits show). An access ACL that the new file took from its folder's default ACL
// is dropped when the replaced file had none. Where an attribute cannot be carried, the new file
// keeps only the owner's permission bits, so it is never more open than the file it replaces.
// Answers 0, or the error of setting the permission bits.
int take_over_attributes(int fd, const std::string& replaced_path, const struct stat& replaced);

}  // namespace orvessa
