# The user-facing targets: build, test, run. Each installs missing Debian packages first.
PACKAGES := cmake ninja-build g++ pkg-config git \
	libgtest-dev libgmock-dev libbenchmark-dev \
	nlohmann-json3-dev libhowardhinnant-date-dev \
	libcurl4-openssl-dev libssl-dev libutf8proc-dev libcpp-httplib-dev libpcre2-dev \
	libsqlite3-dev \
	qt6-base-dev qt6-svg-dev fonts-dejavu-core fonts-dejavu-extra xvfb xauth dbus-daemon locales \
	libxcb1-dev python3 openssl iproute2 trayer xdotool imagemagick x11-utils \
	desktop-file-utils gtk-update-icon-cache libglib2.0-bin at-spi2-core python3-pyatspi openbox \
	qt6-wayland qt6-wayland-dev qt6-wayland-dev-tools qt6-base-private-dev libwayland-dev \
	wayland-protocols sway waybar grim dpkg-dev python3-gi gir1.2-gtk-3.0 libxkbcommon-dev \
	scdoc groff-base man-db file lintian appstream bash-completion fish

# What `make test-desktops` needs beyond them: GNOME Shell with the AppIndicator extension and a
# software renderer for it.
DESKTOP_PACKAGES := gnome-shell gnome-shell-extension-appindicator dconf-gsettings-backend \
	libgl1-mesa-dri util-linux

BUILD_DIR := build
ASAN_DIR := build-asan
JOBS ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: build test test-desktops run install uninstall package deps deps-desktops configure \
	configure-asan

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps configure configure-asan
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -LE peer

# The tray application on desktops that are slow to set up, apart from `make test`: headless
# GNOME Shell with and without the AppIndicator extension (tests/desktop/gnome_shell.sh).
test-desktops: deps deps-desktops configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -C desktops -L gnome --output-on-failure

run: build
	./$(BUILD_DIR)/omrivi

# Where `make install` puts the program: PREFIX when given, else ~/.local for a user (for that
# user alone) and /usr/local for root.
PREFIX ?= $(if $(filter 0,$(shell id -u)),/usr/local,$(HOME)/.local)

# The program, its libraries, the systemd user unit of the headless monitor, the desktop entry
# and the icon; then the icon theme's cache and the desktop database are brought up to date
# where they exist.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	cmake -DMANIFEST=$(BUILD_DIR)/install_manifest.txt -P cmake/desktop_caches.cmake

# The Debian package, build/omrivi_<version>_<arch>.deb, for `apt install ./build/omrivi_*.deb`.
package: build
	cmake --build $(BUILD_DIR) --target package

# Removes exactly what the last `make install` from this build installed (its manifest).
uninstall:
	cmake -DMANIFEST=$(BUILD_DIR)/install_manifest.txt -P cmake/uninstall.cmake

deps:
	$(call install-missing,$(PACKAGES))

deps-desktops:
	$(call install-missing,$(DESKTOP_PACKAGES))

# Installs those of the Debian packages $(1) that are missing; as another user than root, prints
# the one line that does it and fails.
define install-missing
	@missing=""; \
	for p in $(1); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
		else \
			echo "Missing packages. Run:" >&2; \
			echo "  sudo apt-get install$$missing" >&2; \
			exit 1; \
		fi; \
	fi
endef

configure:
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure-asan:
	@[ -f $(ASAN_DIR)/build.ninja ] || cmake -S . -B $(ASAN_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DOMRIVI_SANITIZE=ON
