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
import sys
import urllib.error
import urllib.request

REGISTRY = os.environ.get("npm_config_registry", "https://registry.npmjs.org").rstrip("/")

# The packages that the kit's builders take from the registry (name, version).
NEEDED = (("d3-celestial", "0.7.35"), ("astronomia", "4.3.0"))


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


def kit_cache(tree):
    """The kit's cache for the data tree `tree`: $PORLA8_KIT_CACHE, else kit-cache beside it."""
    return os.environ.get("PORLA8_KIT_CACHE") or os.path.join(
        os.path.dirname(os.path.abspath(tree).rstrip("/")), "kit-cache")


def check_registry(tree, timeout=20):
    """None when the kit can be built without the network (every package of NEEDED is in the
    cache) or the registry answers for the first that is not; else the message saying why
    not, and what to do instead."""
    cache = kit_cache(tree)
    missing = [(n, v) for n, v in NEEDED
               if not os.path.exists(os.path.join(cache, "%s-%s.tgz" % (n, v)))]
    if not missing:
        return None
    name, version = missing[0]
    url = "%s/%s/%s" % (REGISTRY, name, version)
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            json.loads(answer.read())["dist"]["tarball"]
        return None
    except urllib.error.HTTPError as err:
        reason = "HTTP %d %s" % (err.code, err.reason)
    except (urllib.error.URLError, OSError) as err:
        reason = str(getattr(err, "reason", err))
    except (ValueError, KeyError, TypeError) as err:
        reason = "its answer is not a package description (%s)" % err
    wanted = " and ".join("%s %s" % p for p in missing)
    packs = " ".join("%s@%s" % p for p in missing)
    return "\n".join([
        "the data kit takes %s from the npm registry, and %s does not answer: %s." % (wanted, url, reason),
        "  A proxy is taken from https_proxy; one that inspects TLS needs its certificate in the",
        "  system's store (update-ca-certificates) or in SSL_CERT_FILE.",
        "  A mirror of the registry: npm_config_registry=URL.",
        "  Without the network: fetch the tarballs elsewhere (npm pack %s)" % packs,
        "  and put them into %s (the kit's cache; PORLA8_KIT_CACHE names another)." % cache,
    ])


if __name__ == "__main__":
    # kit_npm.py DATA_TREE: says whether the kit's npm packages can be had, before the long steps.
    if len(sys.argv) != 2:
        sys.exit("usage: kit_npm.py DATA_TREE")
    message = check_registry(sys.argv[1])
    if message:
        sys.exit("build-data-kit: " + message)
