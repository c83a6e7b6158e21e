"""A package of the npm registry for the kit's builders, fetched once into the kit's cache.

The registry's own description of the version names its tarball and the tarball's SHA-512
digest; the tarball is taken only when its bytes have that digest, and is kept in the cache
under the name `npm pack` gives it (<name>-<version>.tgz). Fetching this way needs neither
node nor npm on the machine. A failure says what failed (the host, the HTTP status, the
digest) instead of only that the fetch ended badly.
"""

import base64
import hashlib
import json
import os
import urllib.error
import urllib.request

REGISTRY = os.environ.get("npm_config_registry", "https://registry.npmjs.org").rstrip("/")


class FetchError(Exception):
    pass


def _read(url, what):
    try:
        with urllib.request.urlopen(url, timeout=60) as answer:
            return answer.read()
    except urllib.error.HTTPError as err:
        raise FetchError("cannot fetch %s from the npm registry: %s answered HTTP %d %s"
                         % (what, url, err.code, err.reason)) from err
    except (urllib.error.URLError, OSError) as err:
        reason = getattr(err, "reason", err)
        raise FetchError("cannot fetch %s from the npm registry: %s: %s"
                         % (what, url, reason)) from err


def fetch_package(cache, name, version):
    """The path of <cache>/<name>-<version>.tgz, fetched from the registry when it is not
    there yet; raises FetchError saying why when the fetch fails."""
    os.makedirs(cache, exist_ok=True)
    tgz = os.path.join(cache, "%s-%s.tgz" % (name, version))
    if os.path.exists(tgz):
        return tgz
    what = "%s@%s" % (name, version)
    try:
        dist = json.loads(_read("%s/%s/%s" % (REGISTRY, name, version), what))["dist"]
        url, integrity = dist["tarball"], dist["integrity"]
    except (ValueError, KeyError, TypeError) as err:
        raise FetchError("cannot fetch %s: the npm registry's description of it is not "
                         "readable (%s)" % (what, err)) from err
    algorithm, _, digest = integrity.partition("-")
    if algorithm != "sha512":
        raise FetchError("cannot fetch %s: the registry gives a %s digest, not sha512"
                         % (what, algorithm))
    data = _read(url, what)
    if base64.b64encode(hashlib.sha512(data).digest()).decode() != digest:
        raise FetchError("cannot fetch %s: the tarball from %s does not have the digest the "
                         "registry gives" % (what, url))
    scratch = tgz + ".part"
    with open(scratch, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(scratch, tgz)
    return tgz
