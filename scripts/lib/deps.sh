# Installs, from Debian's packages, what the build or the tests need and the
# machine lacks; does nothing when everything is there already.

# The interpreter the scripts run: Debian's, which these packages install and serve,
# rather than a version manager's shim found first on PATH (a tenth of a second a call).
system_python() {
  if [ -x /usr/bin/python3 ]; then echo /usr/bin/python3; else echo python3; fi
}

# One dpkg-query for all: a name without an architecture is there when any of its
# architectures is installed, as dpkg-query NAME would find it.
missing_packages() {
  local installed pkg
  installed=" $(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "$@" 2>/dev/null |
    sed -n 's/ install ok installed$//p' | tr '\n' ' ') "
  for pkg in "$@"; do
    case $pkg in
      *:*) [[ $installed == *" $pkg "* ]] || echo "$pkg" ;;
      *) [[ $installed == *" $pkg:"* ]] || echo "$pkg" ;;
    esac
  done
}

# Another install (apt, unattended upgrades, a second script) holds dpkg's lock:
# wait for it, up to this long, rather than fail at once on the lock.
deps_lock_wait=600

package_manager_busy() {
  local comm name
  for comm in /proc/[0-9]*/comm; do
    read -r name 2>/dev/null < "$comm" || continue
    case $name in
      apt|apt-get|aptitude|dpkg|unattended-upgr) return 0 ;;
    esac
  done
  return 1
}

wait_for_package_manager() {
  local waited=0
  while package_manager_busy; do
    if [ $waited -ge $deps_lock_wait ]; then
      echo "the package manager is still busy after $deps_lock_wait s (another apt-get or dpkg runs):" \
        "run this again once it has finished" >&2
      return 1
    fi
    [ $waited -gt 0 ] || echo "waiting for another apt-get or dpkg to finish (up to $deps_lock_wait s)"
    sleep 2
    waited=$((waited + 2))
  done
}

apt_install() {
  local missing
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (install them as root): $missing" >&2
    return 1
  fi
  wait_for_package_manager || return 1
  case " $missing " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  echo "installing: $missing"
  # The lock timeout covers an install that starts between the wait and these.
  apt-get -o DPkg::Lock::Timeout=$deps_lock_wait update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$deps_lock_wait install -y -qq $missing >/dev/null
}

ensure_build_deps() {
  apt_install cmake make g++ g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 zip python3
}

ensure_test_deps() {
  ensure_build_deps
  # 32-bit Wine only after the i386 architecture exists; prefixes are made after both.
  # fonts-ipafont-gothic: the dialogs' Japanese under either Wine locale (the Western one links it in).
  # googletest: GoogleTest's sources, built for MinGW into the seam's Windows programs;
  # pkg-config finds libinih for the native tests.
  apt_install libgtest-dev googletest pkg-config libinih-dev python3 python3-pefile python3-pytest \
    python3-pytest-timeout xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic locales \
    wine wine64 wine32:i386 libbenchmark-dev strace valgrind
  ensure_fuzz_deps
  # The Japanese locale the Wine tests run under, as the test kit names it.
  local japanese
  read -r japanese _ < <("$(system_python)" "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/testkit.py" locales)
  if ! locale -a 2>/dev/null | grep -qix "${japanese/UTF-8/utf8}"; then
    [ "$(id -u)" -eq 0 ] || { echo "the $japanese locale is missing (run locale-gen as root)" >&2; return 1; }
    sed -i "s/^# *\($japanese UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$japanese UTF-8" /etc/locale.gen || echo "$japanese UTF-8" >> /etc/locale.gen
    locale-gen >/dev/null
  fi
}

# The merge fuzzer: clang's libFuzzer, in the runtime package of Debian 12's clang.
clang_major=14
ensure_fuzz_deps() {
  apt_install cmake make clang "libclang-rt-$clang_major-dev"
}
