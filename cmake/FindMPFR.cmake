# Finds GNU MPFR and the GMP it is built on (Debian: libmpfr-dev) and makes
# the imported target MPFR::MPFR. Under a cross toolchain the libraries are
# looked up for the target's architecture (multiarch: /usr/lib/<triplet>).
find_path(MPFR_INCLUDE_DIR mpfr.h)
find_path(MPFR_GMP_INCLUDE_DIR gmp.h)
find_library(MPFR_LIBRARY mpfr)
find_library(MPFR_GMP_LIBRARY gmp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MPFR
  REQUIRED_VARS MPFR_LIBRARY MPFR_GMP_LIBRARY MPFR_INCLUDE_DIR MPFR_GMP_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "Debian package libmpfr-dev")

if(MPFR_FOUND AND NOT TARGET MPFR::MPFR)
  add_library(MPFR::MPFR UNKNOWN IMPORTED GLOBAL)
  set_target_properties(MPFR::MPFR PROPERTIES
    IMPORTED_LOCATION "${MPFR_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${MPFR_INCLUDE_DIR};${MPFR_GMP_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${MPFR_GMP_LIBRARY}")
endif()
