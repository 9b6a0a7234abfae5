/*
 * Maps a host errno to a DOS error through one switch; several host causes can share a code, so
 * the result cannot be turned back into the errno.
 */
#include "platform/dos/errors.h"

#include <cerrno>

namespace platform::dos {

ErrorCode fromErrno(int hostErrno) {
  switch (hostErrno) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EINVAL:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kInsufficientMemory;
    case ENODEV:
    case ENXIO:
      return kInvalidDrive;
    case EXDEV:
      return kNotSameDevice;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
    // A used-up quota or a file size limit stops a write just as a full disk does.
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return kGeneralFailure;
  }
}

}  // namespace platform::dos
