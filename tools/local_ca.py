"""A throw-away local certificate authority made with the openssl command-line tool.

Used by the development asset host and by the tests' HTTPS server. Keys are P-256 (quick to
make); files are written with owner-only permissions.
"""

import ipaddress
import os
import secrets
import subprocess
import tempfile
from pathlib import Path

CA_DAYS = 3650
SERVER_DAYS = 825
RENEW_BEFORE_SECONDS = 7 * 24 * 3600


def _openssl(*args):
    result = subprocess.run(["openssl", *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {result.stderr.strip()}")


def _alt_names(names):
    entries = []
    for name in names:
        try:
            ipaddress.ip_address(name)
            entries.append(f"IP:{name}")
        except ValueError:
            entries.append(f"DNS:{name}")
    return ",".join(entries)


def _config(extra=""):
    """A config of our own, so the system's openssl.cnf adds nothing unexpected."""
    return ("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\n"
            "[ca]\nbasicConstraints = critical, CA:TRUE\n"
            "keyUsage = critical, keyCertSign, cRLSign\n"
            "subjectKeyIdentifier = hash\n" + extra)


def _still_valid(cert):
    return subprocess.run(["openssl", "x509", "-checkend", str(RENEW_BEFORE_SECONDS), "-noout",
                           "-in", str(cert)], capture_output=True).returncode == 0


def _private_dir(path):
    path = Path(path)
    path.mkdir(parents=True, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def ensure_ca(state_dir, stem="ca", common_name="Morvishware local asset CA", days=CA_DAYS):
    """Gives (certificate, key) of the CA in state_dir, made on first use."""
    state_dir = _private_dir(state_dir)
    cert, key = state_dir / f"{stem}.pem", state_dir / f"{stem}.key"
    if cert.exists() and key.exists() and _still_valid(cert):
        return cert, key
    with tempfile.NamedTemporaryFile("w", dir=state_dir, suffix=".cnf") as config:
        config.write(_config())
        config.flush()
        _openssl("req", "-x509", "-config", config.name, "-extensions", "ca",
                 "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", str(key), "-out", str(cert), "-days", str(days),
                 "-subj", f"/CN={common_name}", "-set_serial", _serial())
    os.chmod(key, 0o600)
    return cert, key


def ensure_server_cert(state_dir, ca, names=("127.0.0.1", "localhost"), stem="server",
                       days=SERVER_DAYS):
    """Gives (certificate, key) for a server reached under `names`, signed by `ca`.

    An existing certificate is kept while it is valid, signed by this CA and for these names.
    """
    state_dir = _private_dir(state_dir)
    ca_cert, ca_key = ca
    cert, key = state_dir / f"{stem}.pem", state_dir / f"{stem}.key"
    names_file = state_dir / f"{stem}.names"
    wanted = "\n".join(names) + "\n" + str(Path(ca_cert).resolve()) + "\n"
    if (cert.exists() and key.exists() and names_file.exists()
            and names_file.read_text() == wanted and _still_valid(cert)
            and Path(cert).stat().st_mtime >= Path(ca_cert).stat().st_mtime):
        return cert, key
    extensions = ("[server]\nbasicConstraints = critical, CA:FALSE\n"
                  "keyUsage = critical, digitalSignature\n"
                  "extendedKeyUsage = serverAuth\n"
                  f"subjectAltName = {_alt_names(names)}\n")
    csr = state_dir / f"{stem}.csr"
    with tempfile.NamedTemporaryFile("w", dir=state_dir, suffix=".cnf") as config:
        config.write(_config(extensions))
        config.flush()
        _openssl("req", "-new", "-config", config.name,
                 "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", str(key), "-out", str(csr), "-subj", f"/CN={names[0]}")
        _openssl("x509", "-req", "-in", str(csr), "-CA", str(ca_cert), "-CAkey", str(ca_key),
                 "-set_serial", _serial(), "-days", str(days),
                 "-extfile", config.name, "-extensions", "server", "-out", str(cert))
    csr.unlink()
    os.chmod(key, 0o600)
    names_file.write_text(wanted)
    return cert, key


def _serial():
    return "0x" + secrets.token_hex(16)
