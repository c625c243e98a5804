"""The journeys run a case's program through the Wine tests' own runner (tests/e2e)."""
import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e')]
