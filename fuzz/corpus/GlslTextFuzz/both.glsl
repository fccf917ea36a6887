#vertexprogram
void main() { gl_Position = ftransform(); }
#fragmentprogram
void main() { gl_FragColor = vec4(1.0); }
