# Sourced by scripts/test and scripts/demo: installs the Debian packages the
# build, the tests and the program need, when any is missing.
zv_packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libncurses-dev tmux
  libsqlite3-dev sqlite3
  fonts-dejavu-core
  python3 python3-dbfread perl libdbd-xbase-perl
  zlib1g-dev poppler-utils
  ledger
)

zv_missing_packages() {
  local p missing=()
  for p in "${zv_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

zv_install_deps() {
  local missing
  missing=$(zv_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      echo "Installing: $missing"
      sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
      return
    fi
    echo "These Debian packages are missing: $missing" >&2
    echo "Install them as root:  apt-get install $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}
