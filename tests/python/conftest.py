"""Fixtures of the Python module's tests: the command line of the same build, to compare with,
and the shared test data."""
import json
import os
import pathlib
import subprocess

import pytest

DATA = pathlib.Path(os.environ.get("QVR_TEST_DATA_DIR",
                                   pathlib.Path(__file__).resolve().parents[1] / "data"))


@pytest.fixture(scope="session")
def cli():
    """Runs qvr62471-cli; returns (status, stdout, stderr)."""
    path = os.environ.get("QVR_CLI_PATH")
    if not path:
        pytest.skip("QVR_CLI_PATH names no command line to compare with")

    def run(*args, stdin=None):
        done = subprocess.run([path, *map(str, args)], input=stdin, capture_output=True,
                              text=True, timeout=120)
        return done.returncode, done.stdout, done.stderr
    return run


@pytest.fixture(scope="session")
def cli_json(cli):
    """The JSON document a command prints; the command must succeed."""
    def run(*args):
        status, out, err = cli(*args, "--json")
        assert status == 0, err
        return json.loads(out)
    return run


@pytest.fixture
def sim_kit():
    """A simulated kit of its own, on its own clock: a run of many windows takes moments."""
    import qvr62471
    with qvr62471.Kit(simulate="profile:constant", realtime=False) as kit:
        yield kit


def config_files():
    return sorted(DATA.glob("*.yaml"))
